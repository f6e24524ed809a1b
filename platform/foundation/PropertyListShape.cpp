#include "foundation/PropertyListShape_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// --- Binary property lists ----------------------------------------------------------------
//
// The parser builds one node for every time an object is referred to, recursing once per
// level, so both the depth and the node count are those of the tree with every shared
// object copied out. They are worked out here on the object table, each object once.

constexpr std::size_t kTrailerSize = 32;
constexpr std::size_t kHeaderSize = 8;  // "bplist00"

std::uint64_t bigEndian(const unsigned char* p, unsigned size) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < size; ++i) v = (v << 8) | p[i];
  return v;
}

bool usableIntSize(unsigned size) { return size == 1 || size == 2 || size == 4 || size == 8; }

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

struct BinaryList {
  const unsigned char* data;
  std::size_t size;
  unsigned offsetSize, refSize;
  std::uint64_t objects;
  std::size_t offsetTable;  // where the offset table starts; objects lie before it
};

// An object as the parser reads it: its children (references, keys before values for a
// dictionary) and the text or data it copies out.
struct ObjectInfo {
  std::size_t refs = 0;  // where its references start
  std::uint64_t children = 0;
  std::uint64_t payload = 0;
  bool container = false;
  bool dictionary = false;  // its first half of references are keys
};

// The count after a marker: the low nibble, or 0xF and an integer object that follows.
bool readCount(const BinaryList& list, std::size_t& at, unsigned nibble, std::uint64_t& count) {
  if (nibble != 0xF) {
    count = nibble;
    return true;
  }
  if (at >= list.offsetTable) return false;
  const unsigned char marker = list.data[at++];
  if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return false;
  const unsigned size = 1u << (marker & 0x0F);
  if (list.offsetTable - at < size) return false;
  count = bigEndian(list.data + at, size);
  at += size;
  return true;
}

bool readObject(const BinaryList& list, std::uint64_t index, ObjectInfo& info) {
  const std::uint64_t offset =
      bigEndian(list.data + list.offsetTable + index * list.offsetSize, list.offsetSize);
  if (offset >= list.offsetTable) return false;
  std::size_t at = static_cast<std::size_t>(offset);
  const unsigned char marker = list.data[at++];
  const unsigned type = marker >> 4, nibble = marker & 0x0F;
  std::uint64_t count = 0;
  switch (type) {
    case 0x4:  // data
    case 0x5:  // ASCII text
    case 0x6:  // UTF-16 text, which becomes up to three bytes a unit
      if (!readCount(list, at, nibble, count)) return false;
      if (count > (list.offsetTable - at) / (type == 0x6 ? 2 : 1)) return false;  // past the end
      info.payload = type == 0x6 ? count * 3 : count;
      return true;
    case 0xA:  // array
    case 0xC:  // set, read as an array
    case 0xD: {
      if (!readCount(list, at, nibble, count)) return false;
      const std::uint64_t refs = type == 0xD ? count * 2 : count;
      if (type == 0xD && count > UINT64_MAX / 2) return false;
      if (refs > (list.offsetTable - at) / list.refSize) return false;
      info.refs = at;
      info.children = refs;
      info.container = true;
      info.dictionary = type == 0xD;
      return true;
    }
    default:  // numbers, dates, booleans, uids: no children, nothing copied out
      return true;
  }
}

// A dictionary key must be text without a NUL: the parser takes another kind as an error,
// but a key with a NUL in it stops the process when it is read back.
bool usableKey(const BinaryList& list, std::uint64_t index) {
  const std::uint64_t offset =
      bigEndian(list.data + list.offsetTable + index * list.offsetSize, list.offsetSize);
  if (offset >= list.offsetTable) return false;
  std::size_t at = static_cast<std::size_t>(offset);
  const unsigned char marker = list.data[at++];
  const unsigned type = marker >> 4;
  std::uint64_t count = 0;
  if ((type != 0x5 && type != 0x6) || !readCount(list, at, marker & 0x0F, count)) return false;
  const unsigned unit = type == 0x6 ? 2 : 1;
  if (count > (list.offsetTable - at) / unit) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char* c = list.data + at + i * unit;
    if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
  }
  return true;
}

PropertyListShape measureBinary(const unsigned char* data, std::size_t size,
                                const PropertyListLimits& limits) {
  if (size < kHeaderSize + kTrailerSize) return PropertyListShape::Malformed;
  const unsigned char* trailer = data + size - kTrailerSize;
  BinaryList list{data, size, trailer[6], trailer[7], bigEndian(trailer + 8, 8), 0};
  const std::uint64_t root = bigEndian(trailer + 16, 8);
  const std::uint64_t table = bigEndian(trailer + 24, 8);
  if (!usableIntSize(list.offsetSize) || !usableIntSize(list.refSize) || list.objects == 0 ||
      root >= list.objects || table < kHeaderSize || table >= size - kTrailerSize)
    return PropertyListShape::Malformed;
  if (list.objects > (size - kTrailerSize - table) / list.offsetSize)
    return PropertyListShape::Malformed;
  // Every object of the table is at least one node; a table longer than the limit is
  // refused without looking further.
  if (list.objects > limits.mostObjects) return PropertyListShape::TooMany;
  list.offsetTable = static_cast<std::size_t>(table);

  // Depth-first, each object finished once: its copied-out node count, bytes and depth.
  enum State : unsigned char { Unseen, Open, Done };
  std::vector<State> state(list.objects, Unseen);
  std::vector<std::uint64_t> nodes(list.objects), bytes(list.objects);
  std::vector<std::uint32_t> depth(list.objects);
  struct Frame {
    std::uint64_t index;
    ObjectInfo info;
    std::uint64_t next = 0, nodes = 1, bytes = 0;
    std::uint32_t depth = 0;
  };
  std::vector<Frame> path;
  auto open = [&](std::uint64_t index) {
    Frame f{index, {}};
    if (!readObject(list, index, f.info)) return false;
    f.bytes = f.info.payload;
    state[index] = Open;
    path.push_back(f);
    return true;
  };
  if (!open(root)) return PropertyListShape::Malformed;
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next < top.info.children) {
      const std::uint64_t child =
          bigEndian(data + top.info.refs + top.next * list.refSize, list.refSize);
      const bool isKey = top.info.dictionary && top.next < top.info.children / 2;
      ++top.next;
      if (child >= list.objects || state[child] == Open) return PropertyListShape::Malformed;
      if (isKey && !usableKey(list, child)) return PropertyListShape::Malformed;
      if (state[child] == Unseen) {
        // Bounds the path; the exact depth is checked as each object is finished.
        if (path.size() > static_cast<std::size_t>(limits.deepestNesting))
          return PropertyListShape::TooDeep;
        if (!open(child)) return PropertyListShape::Malformed;
        continue;
      }
      top.nodes = saturatingAdd(top.nodes, nodes[child]);
      top.bytes = saturatingAdd(top.bytes, bytes[child]);
      top.depth = std::max(top.depth, depth[child]);
      if (top.nodes > limits.mostObjects) return PropertyListShape::TooMany;
      if (top.bytes > limits.mostBytes) return PropertyListShape::TooLarge;
      continue;
    }
    const Frame done = top;
    path.pop_back();
    nodes[done.index] = done.nodes;
    bytes[done.index] = done.bytes;
    depth[done.index] = done.depth + (done.info.container ? 1 : 0);
    state[done.index] = Done;
    if (depth[done.index] > static_cast<std::uint32_t>(limits.deepestNesting))
      return PropertyListShape::TooDeep;
    if (path.empty()) break;
    Frame& parent = path.back();
    parent.nodes = saturatingAdd(parent.nodes, done.nodes);
    parent.bytes = saturatingAdd(parent.bytes, done.bytes);
    parent.depth = std::max(parent.depth, depth[done.index]);
    if (parent.nodes > limits.mostObjects) return PropertyListShape::TooMany;
    if (parent.bytes > limits.mostBytes) return PropertyListShape::TooLarge;
  }
  return PropertyListShape::Fits;
}

// --- XML property lists -------------------------------------------------------------------
//
// Read with the parser's own lexical rules: comments, processing instructions, CDATA
// sections and the document type are skipped to their first end marker; a tag runs to its
// first '>'. A tag in which that '>' (or a '<') could be read differently, inside quotes,
// is refused, so that no way of reading the tag could hide an opening from this count.

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// The end of a tag or declaration starting at `at` (the index of its '>'), or npos.
std::size_t tagEnd(std::string_view text, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || (quote && c == '>')) return std::string_view::npos;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

PropertyListShape measureXML(std::string_view text, const PropertyListLimits& limits) {
  std::size_t objects = 0;
  int depth = 0;
  std::size_t at = 0;
  auto skipTo = [&](std::size_t from, std::string_view end) {
    const std::size_t found = text.find(end, from);
    at = found == std::string_view::npos ? found : found + end.size();
  };
  while (at < text.size()) {
    at = text.find('<', at);
    if (at == std::string_view::npos) break;
    if (startsWith(text, at, "<!--")) {
      skipTo(at + 4, "-->");
    } else if (startsWith(text, at, "<![CDATA[")) {
      skipTo(at + 9, "]]>");
    } else if (startsWith(text, at, "<?")) {
      skipTo(at + 2, "?>");
    } else if (startsWith(text, at, "<!")) {
      const std::size_t end = tagEnd(text, at + 1);
      if (end == std::string_view::npos || text.substr(at, end - at).find('[') != text.npos)
        return PropertyListShape::Malformed;
      at = end + 1;
    } else {
      const std::size_t end = tagEnd(text, at + 1);
      if (end == std::string_view::npos) return PropertyListShape::Malformed;
      const bool closing = text[at + 1] == '/';
      const bool empty = !closing && text[end - 1] == '/';
      std::size_t nameStart = at + (closing ? 2 : 1), nameEnd = nameStart;
      while (nameEnd < end && !std::strchr(" \t\r\n/", text[nameEnd])) ++nameEnd;
      const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
      const bool container = name == "array" || name == "dict";
      if (closing) {
        if (container && depth > 0) --depth;
      } else {
        if (++objects > limits.mostObjects) return PropertyListShape::TooMany;
        if (container && !empty && ++depth > limits.deepestNesting)
          return PropertyListShape::TooDeep;
      }
      at = end + 1;
    }
  }
  return PropertyListShape::Fits;
}

}  // namespace

PropertyListShape measurePropertyList(const char* bytes, std::size_t length,
                                      const PropertyListLimits& limits) {
  if (!bytes || length == 0) return PropertyListShape::Malformed;
  if (length >= kHeaderSize && std::memcmp(bytes, "bplist00", kHeaderSize) == 0)
    return measureBinary(reinterpret_cast<const unsigned char*>(bytes), length, limits);
  return measureXML(std::string_view(bytes, length), limits);
}
