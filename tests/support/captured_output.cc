#include "support/captured_output.h"

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

namespace pinloom {

CapturedOutput::CapturedOutput() {
  begin(m_out);
  begin(m_err);
}

CapturedOutput::~CapturedOutput() { (void)stop(); }

void CapturedOutput::begin(Stream& s) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(s.file);
  s.sink = std::tmpfile();
  if (s.sink != nullptr) s.saved = ::dup(s.fd);
  if (s.saved < 0 || ::dup2(::fileno(s.sink), s.fd) < 0) ADD_FAILURE() << "cannot capture descriptor " << s.fd;
}

std::string CapturedOutput::end(Stream& s) {
  std::string text;
  if (s.saved < 0) {
    if (s.sink != nullptr) std::fclose(s.sink);
    s.sink = nullptr;
    return text;
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(s.file);
  (void)::dup2(s.saved, s.fd);  // nothing better to do if the old stream cannot come back
  ::close(s.saved);
  s.saved = -1;
  if (s.sink == nullptr) return text;
  std::rewind(s.sink);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, s.sink)) > 0;) text.append(buffer, n);
  std::fclose(s.sink);
  s.sink = nullptr;
  return text;
}

CapturedText CapturedOutput::stop() {
  CapturedText printed;
  printed.out = end(m_out);
  printed.err = end(m_err);
  return printed;
}

}  // namespace pinloom
