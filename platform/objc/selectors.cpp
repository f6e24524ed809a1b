// The selector table: one interned selector per spelling, numbered densely so a
// class's dispatch cache can be a plain vector.
#include <deque>
#include <string>
#include <unordered_map>

#include "objc/class_p.h"
#include "objc/runtime.h"

namespace {
struct SelectorTable {
  std::deque<std::string> names;  // deque: stable addresses for the name pointers
  std::deque<objc_selector> selectors;
  std::unordered_map<std::string_view, SEL> byName;
};
SelectorTable& table() {
  static SelectorTable* t = new SelectorTable;  // lives as long as the process
  return *t;
}
}  // namespace

SEL sel_registerName(const char* name) {
  if (!name) return nullptr;
  auto& t = table();
  if (auto it = t.byName.find(name); it != t.byName.end()) return it->second;
  const std::string& stored = t.names.emplace_back(name);
  auto index = static_cast<std::uint32_t>(t.selectors.size());
  // Every class's cache gets a slot for the new selector before anyone can send it.
  objc_detail::makeDispatchRoom(index + 1);
  SEL sel = &t.selectors.emplace_back(objc_selector{stored.c_str(), index});
  t.byName.emplace(stored, sel);
  return sel;
}

const char* sel_getName(SEL sel) { return sel ? sel->name : "<null selector>"; }
