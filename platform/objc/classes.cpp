// The class table: classes and their metaclasses, found by name.
#include <cstdio>
#include <map>

#include "objc/class_p.h"

namespace {
struct ClassTable {
  // Strong owners of every class object; classes live as long as the process.
  std::vector<std::shared_ptr<objc_class>> all;
  std::map<std::string, Class, std::less<>> byName;
};
ClassTable& table() {
  static ClassTable* t = new ClassTable;
  return *t;
}

Class makeClassObject(const std::string& name, Class superclass, bool isMeta) {
  auto cls = std::make_shared<objc_class>();
  cls->details = std::make_unique<objc_class::Details>();
  cls->details->name = name;
  cls->superclass_ = superclass;
  cls->details->isMeta = isMeta;
  table().all.push_back(cls);
  return cls.get();
}
}  // namespace

namespace objc_detail {
// Never given a cache, details or a name: only its address and empty cache are used.
constinit objc_class unfilledClass;
}  // namespace objc_detail
objc_class::~objc_class() = default;

std::string objc_class::description() const { return details->name; }

namespace objc_detail {

void invalidateDispatch() {
  // Back to the shared table, not freed: the storage is refilled when the class next
  // caches an answer.
  const IMP* unknown = unknownSlots();
  for (const auto& cls : table().all) cls->cacheSlots = unknown;
}

void growDispatchRoom(std::uint32_t room, const IMP* oldShared, const IMP* newShared) {
  unfilledClass.cacheSlots = newShared;
  for (const auto& cls : table().all) {
    if (cls->cacheSlots == oldShared) {
      cls->cacheSlots = newShared;
      continue;
    }
    auto& storage = cls->details->cache;
    storage.resize(room, &unknownImp);
    cls->cacheSlots = storage.data();
  }
}

Class defineClass(const char* name, Class superclass, Factory factory) {
  auto& t = table();
  if (t.byName.count(name))
    throw objc_exception(std::string("objc: class ") + name + " is defined twice");
  // The root's metaclass is its own class's subclass and its own metaclass.
  Class meta = makeClassObject(name, superclass ? object_getClass(superclass) : nullptr, true);
  Class cls = makeClassObject(name, superclass, false);
  cls->details->factory = factory;
  cls->setMetaclass(meta);
  if (superclass) {
    Class rootMeta = object_getClass(superclass);
    while (rootMeta->superclass_ && rootMeta->superclass_->details->isMeta)
      rootMeta = rootMeta->superclass_;
    meta->setMetaclass(rootMeta);
  } else {
    meta->setMetaclass(meta);
    meta->superclass_ = cls;
  }
  t.byName.emplace(name, cls);
  invalidateDispatch();
  return cls;
}

Class asClass(id obj, const char* role) {
  if (!obj) return nullptr;
  Class isa = isaOf(obj);
  if (!isa->details->isMeta) wrongClass(obj, nullptr, role);
  return static_cast<Class>(obj);
}

}  // namespace objc_detail

Class objc_getClass(const char* name) {
  if (!name) return nullptr;
  auto& t = table();
  auto it = t.byName.find(std::string_view(name));
  return it == t.byName.end() ? nullptr : it->second;
}

const char* class_getName(Class cls) { return cls ? cls->details->name.c_str() : "nil"; }
Class class_getSuperclass(Class cls) { return cls ? cls->superclass_ : nullptr; }
BOOL class_isMetaClass(Class cls) { return cls && cls->details->isMeta; }

Class object_getClass(id obj) { return obj ? objc_detail::isaOf(obj) : nullptr; }
const char* object_getClassName(id obj) { return class_getName(object_getClass(obj)); }

BOOL class_isSubclassOf(Class cls, Class ancestor) { return objc_detail::inherits(cls, ancestor); }
