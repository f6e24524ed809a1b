// The loader that opens plug-in libraries from a DynamicLibraries folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct DynamicLibraryFailure {
  std::filesystem::path path;
  std::string reason;  // the system's words, e.g. "invalid ELF header"
};

struct DynamicLibrariesReport {
  std::vector<std::filesystem::path> opened;       // in the order they were opened
  std::vector<std::filesystem::path> alreadyOpen;  // the same file was opened before
  std::vector<DynamicLibraryFailure> failed;
};

// Opens every *.dylib and *.so regular file in `folder`, in name order, with
// dlopen(RTLD_NOW | RTLD_GLOBAL), so that each library's load-time constructors run.
// A library that cannot be opened is reported (in the result and by one line
// "MS:Error: <path>: <reason>" on standard error, unless `reportFailures` is false and
// the caller says it) and the rest still load. No file is opened twice in a process,
// whatever name or folder it is reached by; libraries are never closed. A folder that
// cannot be read is one failure. Anything else with a library's name (a named pipe, a
// device, a link to one) is reported as "not a regular file" and never opened.
DynamicLibrariesReport loadDynamicLibraries(const std::filesystem::path& folder,
                                            bool reportFailures = true);
