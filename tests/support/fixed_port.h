#pragma once

// The test build of `pinloom` has the padvault origin
// http://127.0.0.1:PINLOOM_TEST_STUB_PORT compiled in, a port fixed for the
// build tree (each tree has its own). Tests that run the binary either serve
// that port with an HttpStub or make sure nothing answers on it.

#include <memory>
#include <string>

#include "support/http_stub.h"

namespace pinloom {

// Start an HttpStub on the fixed port, retrying for a few seconds while an
// earlier user still holds it. Returns null (and sets `why`) if it never frees up.
std::unique_ptr<HttpStub> start_stub_on_fixed_port(std::string& why);

// Holds the fixed port bound but not listening, so every connection to it is
// refused while this object lives.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  // True once the port is held.
  bool held() const { return m_fd >= 0; }
  // Why the port could not be held.
  const std::string& error() const { return m_error; }

 private:
  int m_fd = -1;
  std::string m_error;
};

}  // namespace pinloom
