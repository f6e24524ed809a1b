// koravel-decode: reads a recorded run of touches and prints which digits the dial took
// from it, so a trace can be checked without the host.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace koravel::trace {

// The usage text of --help.
std::string decodeUsage();

// Runs the command on its arguments (without the program's name): prints
// "dialled: 25c2580" (c for a clear; "dialled: (nothing)" when the dial took nothing)
// to `out` and answers 0; answers 2, with a message on `err`, for bad arguments, a
// trace that cannot be read (the message names the line), or no dial geometry. Reads
// standard input for a trace named "-".
int decodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace koravel::trace
