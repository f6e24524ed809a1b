#include "OutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

// Present when the sanitizers' runtime is linked in: where their reports go.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace soak {

namespace {
void flushStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}
}  // namespace

OutputCapture::OutputCapture() {
  std::string path = (std::filesystem::temp_directory_path() / "koravel-soak-XXXXXX").string();
  file_ = mkstemp(path.data());
  if (file_ < 0) throw std::runtime_error("cannot make a file to catch the output in");
  // The open descriptor keeps the file alive without its name, so nothing is left on disk however
  // the process ends.
  unlink(path.c_str());
  // Both streams append, so what they write interleaves as it was written.
  fcntl(file_, F_SETFL, fcntl(file_, F_GETFL) | O_APPEND);
  // Text buffered before the switch would otherwise be flushed into the file later.
  flushStreams();
  savedOut_ = dup(STDOUT_FILENO);
  savedErr_ = dup(STDERR_FILENO);
  if (savedOut_ < 0 || savedErr_ < 0) throw std::runtime_error("cannot keep the standard streams");
  // A duplicate of its own, so console_ still works after restore() closes savedOut_.
  console_ = fdopen(dup(savedOut_), "w");
  if (!console_) throw std::runtime_error("cannot write to the standard output");
  if (__sanitizer_set_report_fd)
    // The sanitizers' interface takes the descriptor as a pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(savedErr_)));
  if (dup2(file_, STDOUT_FILENO) < 0 || dup2(file_, STDERR_FILENO) < 0) {
    restore();
    throw std::runtime_error("cannot redirect the standard streams");
  }
}

OutputCapture::~OutputCapture() {
  restore();
  if (console_) std::fclose(console_);
  if (file_ >= 0) close(file_);
}

void OutputCapture::restore() {
  // Already restored, as when the destructor runs after finish().
  if (savedOut_ < 0) return;
  flushStreams();
  dup2(savedOut_, STDOUT_FILENO);
  dup2(savedErr_, STDERR_FILENO);
  if (__sanitizer_set_report_fd)
    // The sanitizers' interface takes the descriptor as a pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(STDERR_FILENO)));
  close(savedOut_);
  close(savedErr_);
  savedOut_ = savedErr_ = -1;
}

std::vector<std::string> OutputCapture::read(bool all) {
  std::vector<std::string> lines;
  if (file_ < 0) return lines;
  flushStreams();
  char buffer[4096];
  // Each read empties the file and O_APPEND puts the next write at its new end, so unread output
  // starts at offset 0.
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(file_, buffer, sizeof buffer, at);
    if (n <= 0) break;
    at += n;
    partial_.append(buffer, static_cast<std::size_t>(n));
  }
  // Everything is in hand: start the file again, so it never grows with the run.
  if (ftruncate(file_, 0) != 0) throw std::runtime_error("cannot empty the caught output");
  std::size_t start = 0;
  // With "ab\ncd" in partial_, "ab" is returned and "cd" stays for the next call, unless all is
  // set.
  for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(partial_.substr(start, nl - start));
  partial_.erase(0, start);
  if (all && !partial_.empty()) {
    lines.push_back(partial_);
    partial_.clear();
  }
  return lines;
}

std::vector<std::string> OutputCapture::takeLines() { return read(false); }

std::vector<std::string> OutputCapture::finish() {
  std::vector<std::string> lines = read(true);
  restore();
  return lines;
}

}  // namespace soak
