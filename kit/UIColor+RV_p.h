// For tests: the source of the random draws behind randomColour.
#pragma once

#include <cstdint>

using RVRandomFunction = std::uint32_t (*)();
// Installs `source` (nullptr restores arc4random) and answers the one it replaces.
RVRandomFunction RVSetRandomFunction(RVRandomFunction source);
