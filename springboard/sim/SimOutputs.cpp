#include "springboard/sim/SimOutputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace springboard {
namespace {

std::string systemError(int code) { return std::strerror(code); }

// The temporary files a signal handler removes: fixed storage, written before a slot
// is marked used and marked free before the file is renamed or removed.
constexpr int kSignalSlots = 32;
struct SignalSlot {
  char path[PATH_MAX];
  volatile std::sig_atomic_t used;
};
SignalSlot signalSlots[kSignalSlots];

int rememberForSignals(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSignalSlots; ++i) {
    if (signalSlots[i].used) continue;
    std::memcpy(signalSlots[i].path, path.c_str(), path.size() + 1);
    signalSlots[i].used = 1;
    return i;
  }
  return -1;
}

void removeAndEnd(int signal) {
  for (SignalSlot& slot : signalSlots) {
    if (slot.used) ::unlink(slot.path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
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
  out.slot_ = rememberForSignals(out.writePath_);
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
    slot_ = std::exchange(other.slot_, -1);
    inPlace_ = other.inPlace_;
    done_ = std::exchange(other.done_, true);
    writeError_ = std::move(other.writeError_);
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::forget() {
  if (slot_ >= 0) signalSlots[slot_].used = 0;
  slot_ = -1;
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
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace springboard
