#pragma once

// The demo's recorded model answers (examples/recorded/) as replies of the
// fake client: a complete, valid pair of passes for ADS1115IDGSR.

#include <string>

#include "support/fake_claude_fixture.h"

namespace pinloom {

// The text of examples/recorded/`name`.
std::string recorded(const std::string& name);

// A successful call that writes `out` to standard output.
FakeReply reply_with(std::string out);

FakeReply symbol_reply();     // the recorded symbol-pass envelope
FakeReply footprint_reply();  // the recorded footprint-pass envelope

}  // namespace pinloom
