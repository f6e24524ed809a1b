#include "substrate/DynamicLibraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct OpenedLibraries {
  std::recursive_mutex lock;  // a constructor may load libraries too
  std::set<fs::path> canonical;
};
OpenedLibraries& openedLibraries() {
  static auto* opened = new OpenedLibraries;  // as long-lived as the libraries themselves
  return *opened;
}

bool isLibraryName(const fs::path& path) {
  auto extension = path.extension();
  return extension == ".dylib" || extension == ".so";
}

void fail(DynamicLibrariesReport& report, const fs::path& path, std::string reason, bool say) {
  if (say) std::fprintf(stderr, "MS:Error: %s: %s\n", path.c_str(), reason.c_str());
  report.failed.push_back({path, std::move(reason)});
}

// dlerror's text without the path it starts with, which the report holds already.
std::string dlopenReason(const fs::path& path) {
  // dlerror clears its message once read, so it is called a single time, right after the dlopen
  // that failed.
  const char* text = dlerror();
  std::string reason = text ? text : "unknown error";
  std::string prefix = path.string() + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  return reason;
}

}  // namespace

DynamicLibrariesReport loadDynamicLibraries(const fs::path& folder, bool reportFailures) {
  DynamicLibrariesReport report;
  std::vector<fs::path> candidates;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (isLibraryName(it->path()) && !it->is_directory(ignored)) candidates.push_back(it->path());
  }
  if (error) {
    fail(report, folder, error.message(), reportFailures);
    return report;
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });

  auto& opened = openedLibraries();
  std::lock_guard guard(opened.lock);
  for (const auto& path : candidates) {
    // Only a regular file is opened: dlopen would wait for ever on a named pipe and
    // read a device without end.
    const fs::file_status status = fs::status(path, error);
    if (error) {
      fail(report, path, error.message(), reportFailures);
      continue;
    }
    if (!fs::is_regular_file(status)) {
      fail(report, path, "not a regular file", reportFailures);
      continue;
    }
    fs::path canonical = fs::canonical(path, error);
    if (error) {
      fail(report, path, error.message(), reportFailures);
      continue;
    }
    if (opened.canonical.count(canonical)) {
      report.alreadyOpen.push_back(path);
      continue;
    }
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
      fail(report, path, dlopenReason(path), reportFailures);
      continue;
    }
    opened.canonical.insert(canonical);
    report.opened.push_back(path);
  }
  return report;
}
