#include "springboard/sim/SimOutputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

namespace fs = std::filesystem;

namespace springboard {

// The temporary files a signal handler, or the guard against an early exit, removes: a
// list that only grows, each entry's path written before it is marked used and marked
// free before its file is renamed or removed. A free entry is taken again by a later
// file whose path fits it, so the list is as long as the most files unfinished at once.
struct PendingRemoval {
  std::unique_ptr<char[]> path;
  std::size_t capacity = 0;
  std::atomic<bool> used{false};
  PendingRemoval* next = nullptr;
};

namespace {

std::string systemError(int code) { return std::strerror(code); }

static_assert(std::atomic<bool>::is_always_lock_free, "read by a signal handler");
std::atomic<PendingRemoval*> pendingRemovals{nullptr};

PendingRemoval* rememberForRemoval(const std::string& path) {
  for (PendingRemoval* p = pendingRemovals.load(); p; p = p->next) {
    if (p->used.load() || p->capacity <= path.size()) continue;
    std::memcpy(p->path.get(), path.c_str(), path.size() + 1);
    p->used.store(true);
    return p;
  }
  auto* made = new PendingRemoval;  // kept for the process's life, reachable from the list
  made->capacity = path.size() + 1;
  made->path = std::make_unique<char[]>(made->capacity);
  std::memcpy(made->path.get(), path.c_str(), made->capacity);
  made->used.store(true);
  made->next = pendingRemovals.load();
  pendingRemovals.store(made);
  return made;
}

// Async-signal-safe: reads the list and unlinks.
void removePending() {
  for (PendingRemoval* p = pendingRemovals.load(); p; p = p->next) {
    if (p->used.load()) ::unlink(p->path.get());
  }
}

void removeAndEnd(int signal) {
  removePending();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Whether a process that exits now has not reached the end of its run.
std::atomic<bool> exitIsEarly{false};

void endEarlyExit() {
  if (!exitIsEarly.load()) return;
  removePending();
  std::fflush(stdout);
  static const char kSaid[] =
      "koravel-sim: the run failed (exit status 3): the process was made to exit before the "
      "run was over (by a plug-in, or by a library that lost its connection); no output is "
      "written\n";
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  ::_exit(kExitFailed);
}

mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

std::optional<OutputFile> OutputFile::create(const std::string& path, mode_t mode,
                                             std::string* error) {
  auto fail = [&](std::string why) -> std::optional<OutputFile> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  OutputFile out;
  out.path_ = path;
  out.target_ = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail("it is a folder");
    if (!S_ISREG(st.st_mode)) {
      out.fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (out.fd_ < 0) return fail(systemError(errno));
      out.inPlace_ = true;
      out.writePath_ = path;
      return out;
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char resolved[PATH_MAX];
      if (!::realpath(path.c_str(), resolved)) return fail(systemError(errno));
      out.target_ = resolved;
    }
  }
  fs::path target(out.target_);
  fs::path folder = target.parent_path();
  std::string pattern =
      (folder.empty() ? fs::path(".") : folder) / ("." + target.filename().string() + ".XXXXXX");
  out.fd_ = ::mkstemp(pattern.data());
  if (out.fd_ < 0) return fail(systemError(errno));
  out.writePath_ = pattern;
  out.pending_ = rememberForRemoval(out.writePath_);
  // mkstemp makes the file owner-only; a picture gets the mode any new file would.
  const mode_t wanted = (mode & 077) ? (mode & ~currentUmask()) : mode;
  if (::fchmod(out.fd_, wanted) != 0) {
    std::string why = systemError(errno);
    out.discard();
    return fail(why);
  }
  return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    writePath_ = std::move(other.writePath_);
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::exchange(other.pending_, nullptr);
    inPlace_ = other.inPlace_;
    done_ = std::exchange(other.done_, true);
    writeError_ = std::move(other.writeError_);
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::forget() {
  if (pending_) pending_->used.store(false);
  pending_ = nullptr;
}

void OutputFile::closeDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void OutputFile::append(std::string_view bytes) {
  if (failed() || done_ || fd_ < 0) return;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      writeError_ = systemError(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool OutputFile::commit(std::string* error) {
  auto fail = [&](std::string why) {
    discard();
    if (error) *error = std::move(why);
    return false;
  };
  if (done_) return fail("already finished");
  if (failed()) return fail(writeError_);
  if (inPlace_) {
    // A device or a pipe: what was written has gone; only a close can still fail.
    int result = ::close(std::exchange(fd_, -1));
    done_ = true;
    if (result != 0) return fail(systemError(errno));
    return true;
  }
  if (::fsync(fd_) != 0) return fail(systemError(errno));
  int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0) return fail(systemError(errno));
  forget();
  if (::rename(writePath_.c_str(), target_.c_str()) != 0) return fail(systemError(errno));
  done_ = true;
  return true;
}

void OutputFile::discard() {
  forget();
  closeDescriptor();
  if (!done_ && !inPlace_ && !writePath_.empty()) ::unlink(writePath_.c_str());
  done_ = true;
}

void removeUnfinishedOutputsOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, removeAndEnd);
  // A pipe whose reader has gone fails the write that finds it so, which names its file,
  // instead of ending the process without a word.
  std::signal(SIGPIPE, SIG_IGN);
}

void treatExitAsFailureUntilRunEnds() {
  static const bool registered = [] {
    std::atexit(endEarlyExit);
    std::at_quick_exit(endEarlyExit);
    return true;
  }();
  (void)registered;
  exitIsEarly.store(true);
}

void runEnded() { exitIsEarly.store(false); }

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // One at least is still to be made: the same file if both resolve to one name in one
  // folder, their folders' links, "." and ".." followed.
  std::error_code ea, eb;
  const fs::path ra = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path rb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && ra == rb;
}

}  // namespace springboard
