// Everything the process writes to standard output and standard error, caught in an
// unnamed file so it can be read back line by line, while the run's own report goes to
// the streams the process started with. The sanitizers keep writing their reports there
// too, so a fault found under them is still seen.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace soak {

class OutputCapture {
 public:
  // Starts catching; throws std::runtime_error when the streams cannot be redirected.
  OutputCapture();
  // Puts the streams back.
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // The complete lines written since the last call (a line still being written waits
  // for its end, or for finish()).
  std::vector<std::string> takeLines();
  // The rest, the unfinished line included; nothing is caught afterwards.
  std::vector<std::string> finish();

  // The standard output the process started with, for the run's report.
  FILE* console() const { return console_; }

 private:
  void restore();
  std::vector<std::string> read(bool all);
  int file_ = -1;
  int savedOut_ = -1, savedErr_ = -1;
  FILE* console_ = nullptr;
  std::string partial_;
};

}  // namespace soak
