// How large a property list would grow once parsed, worked out on its bytes before a
// parser sees them: the parser recurses once per level of nesting, and a binary list
// that refers to one object from many places is copied out once for every reference.
#pragma once

#include <cstddef>
#include <cstdint>

struct PropertyListLimits {
  // Arrays and dictionaries inside one another, the outermost counted.
  int deepestNesting = 256;
  // Nodes of the parsed tree, with every shared object copied out.
  std::size_t mostObjects = 1'000'000;
  // Bytes of text and data in the parsed tree, copied out the same way.
  std::uint64_t mostBytes = std::uint64_t{64} << 20;
};

enum class PropertyListShape {
  Fits,
  TooDeep,
  TooMany,
  TooLarge,
  // Not a list this check can read the same way the parser would; the parser is not
  // asked.
  Malformed,
};

// XML or binary ("bplist00") property list bytes. Memory and time in proportion to the
// bytes, whatever they declare; nothing recurses.
PropertyListShape measurePropertyList(const char* bytes, std::size_t length,
                                      const PropertyListLimits& limits = {});
