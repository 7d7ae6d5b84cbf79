#include "support/recorded_replies.h"

#include <filesystem>

#include "platform/fs.h"

namespace pinloom {

std::string recorded(const std::string& name) {
  return *read_file(std::filesystem::path(PINLOOM_TEST_SOURCE_DIR) / "examples" / "recorded" / name);
}

FakeReply reply_with(std::string out) {
  FakeReply reply;
  reply.out = std::move(out);
  return reply;
}

FakeReply symbol_reply() { return reply_with(recorded("symbol-envelope.json")); }
FakeReply footprint_reply() { return reply_with(recorded("footprint-envelope.json")); }

}  // namespace pinloom
