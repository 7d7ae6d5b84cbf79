#pragma once

// Capture what the code under test prints on standard output and standard
// error, for as long as the object lives or until stop().
//
//   CapturedOutput capture;
//   auto status = run_inspect(dir);
//   CapturedText printed = capture.stop();
//   EXPECT_EQ(printed.err, "ERROR: ...\n");
//
// Both streams go to files meanwhile, so neither is a terminal. A capture
// abandoned early (a failed ASSERT) puts the streams back and drops the text.
// One capture at a time.

#include <cstdio>
#include <string>

namespace pinloom {

// What was printed on each stream.
struct CapturedText {
  std::string out;
  std::string err;
};

class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Put the streams back and return what they received.
  CapturedText stop();

 private:
  struct Stream {
    int fd;
    std::FILE* file;
    int saved = -1;
    std::FILE* sink = nullptr;
  };
  void begin(Stream& s);
  std::string end(Stream& s);

  Stream m_out{1, stdout};
  Stream m_err{2, stderr};
};

}  // namespace pinloom
