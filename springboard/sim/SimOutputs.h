// What koravel-sim writes, and how it ends: files that appear whole or not at all, and
// the exit statuses a script can tell apart.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace springboard {

struct PendingRemoval;

enum SimExitStatus {
  kExitUnlocked = 0,
  kExitStillLocked = 1,
  kExitBadArguments = 2,
  kExitFailed = 3,  // something went wrong while running: an output, an error raised
};

// An output file that is written beside its final path under a temporary name and
// renamed into place only once complete, so that a failed or refused run leaves
// whatever was there before untouched and never a partly written file.
//
// A path that already names something other than a regular file (a device such as
// /dev/null or /dev/full, a pipe) is written in place: it cannot be renamed over, and
// nothing partial is left in one. A symbolic link is followed: the file it points to
// is replaced, the link stays.
class OutputFile {
 public:
  // Creates the temporary file; nothing, with `error` saying why, when it cannot be
  // (the folder does not exist, is not writable, the path is a folder). The file gets
  // `mode`, less the umask for modes wider than owner-only.
  static std::optional<OutputFile> create(const std::string& path, mode_t mode, std::string* error);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~OutputFile();

  // The path the caller named.
  const std::string& path() const { return path_; }
  // Where to write: the temporary file, or the path itself for a device or pipe.
  const std::string& writePath() const { return writePath_; }

  // Appends through the file's own descriptor. The first failure is kept (later
  // appends do nothing) and reported by commit().
  void append(std::string_view bytes);
  bool failed() const { return !writeError_.empty(); }

  // Flushes, syncs and renames the temporary file over `path`. On failure removes it
  // and says why in `error` (the system's words, e.g. "No space left on device").
  bool commit(std::string* error);
  // Removes the temporary file; the path keeps what it held before.
  void discard();

 private:
  OutputFile() = default;
  void closeDescriptor();
  void forget();  // no longer removed by a signal

  std::string path_;
  std::string target_;  // the file to replace: `path_` with symbolic links followed
  std::string writePath_;
  int fd_ = -1;
  bool inPlace_ = false;
  bool done_ = false;
  PendingRemoval* pending_ = nullptr;  // in the list a signal handler removes
  std::string writeError_;
};

// From now on SIGINT, SIGTERM and SIGHUP first remove the temporary files of outputs
// not yet complete, then end the process as the signal would have; SIGPIPE is ignored,
// so that a write to a pipe nobody reads fails with EPIPE. A window, while open, puts
// handlers of its own in place for these signals.
void removeUnfinishedOutputsOnSignals();

// From now on until runEnded(), an exit() or quick_exit() (called by a plug-in's
// constructor, say, or by a window system library that lost its display) removes the
// temporary files of outputs not yet complete, says so on standard error and ends the
// process with kExitFailed: a run that did not reach its end never exits 0.
void treatExitAsFailureUntilRunEnds();
void runEnded();

// Both paths name one file, whether it exists or is still to be made: for existing
// files the same file (hard links and symbolic links included), otherwise the same name
// in the same folder once symbolic links, "." and ".." are followed.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace springboard
