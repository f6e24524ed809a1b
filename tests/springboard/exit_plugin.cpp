// A test plug-in whose load-time constructor ends the process with status 0.
#include <cstdlib>

namespace {

__attribute__((constructor)) void exitOnOpen() { std::exit(0); }

}  // namespace
