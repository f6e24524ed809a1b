// Random bytes as a preferences file, XML or binary. The reader never crashes, never
// recurses past its limit and never builds more than its limit: whenever the bytes are
// measured as fitting, the tree the parser makes of them is walked (without recursion)
// and must be as shallow and as small as the measure said. A refusal is one log line.
#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/CFLog.h"
#include "foundation/CFPreferences_p.h"
#include "foundation/NSString.h"
#include "foundation/PropertyListShape_p.h"
#include "objc/runtime.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Nodes and nesting of a parsed tree, containers counted as the measure counts them.
struct TreeSize {
  std::uint64_t nodes = 0;
  int depth = 0;
};

TreeSize sizeOf(plist_t root) {
  TreeSize size;
  std::vector<std::pair<plist_t, int>> todo = {{root, 0}};
  while (!todo.empty()) {
    auto [node, above] = todo.back();
    todo.pop_back();
    ++size.nodes;
    const plist_type type = plist_get_node_type(node);
    if (type != PLIST_ARRAY && type != PLIST_DICT) continue;
    const int level = above + 1;
    if (level > size.depth) size.depth = level;
    if (type == PLIST_ARRAY) {
      for (uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
        todo.emplace_back(plist_array_get_item(node, i), level);
      continue;
    }
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    for (;;) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(node, it, &key, &value);
      if (!key) break;
      std::free(key);
      ++size.nodes;  // the key's own node
      todo.emplace_back(value, level);
    }
    std::free(it);
  }
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const PropertyListLimits limits;
  if (measurePropertyList(bytes, size, limits) == PropertyListShape::Fits && size > 0) {
    plist_t parsed = nullptr;
    plist_from_memory(bytes, static_cast<uint32_t>(size), &parsed);
    if (parsed) {
      const TreeSize tree = sizeOf(parsed);
      plist_free(parsed);
      if (tree.depth > limits.deepestNesting) fail("measured as fitting, parsed deeper");
      if (tree.nodes > limits.mostObjects) fail("measured as fitting, parsed to more nodes");
    }
  }

  CFLogSink::clear();
  {
    AutoreleasePool pool;
    for (const char* key : {"k", "name"})
      CFPreferencesValueInPropertyList(std::vector<char>(bytes, bytes + size),
                                       NSString::string(key).get(), "fuzz");
  }
  if (CFLogSink::lines().size() > 2) fail("more than one log line for one reading");
  return 0;
}
