#include "foundation/CFPreferences.h"
#include "foundation/CFPreferences_p.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/CFLog.h"
#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSNumber.h"
#include "foundation/PropertyListShape_p.h"

namespace {

// Larger files are not preferences; refusing them keeps a stray file from eating memory.
constexpr off_t kLargestFile = off_t{16} * 1024 * 1024;
// Deeper nesting is refused rather than recursed into.
constexpr int kDeepestNesting = PropertyListLimits{}.deepestNesting;

// The identifier as it can safely appear in a log line.
std::string printable(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool refusedIdentifier(const std::string& app) {
  return app.empty() || app == "." || app == ".." || app.find('/') != std::string::npos ||
         app.find('\0') != std::string::npos;
}

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

std::shared_ptr<NSObject> convert(plist_t node, int depth) {
  if (!node || depth > kDeepestNesting) return nullptr;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t v = 0;
      plist_get_bool_val(node, &v);
      return NSNumber::withBool(v != 0);
    }
    case PLIST_UINT: {
      // This libplist keeps integers as 64 bits without their sign; a stored negative
      // number comes back as its two's complement, so read it as signed.
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return NSNumber::withInteger(static_cast<NSInteger>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return NSNumber::withDouble(v);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return NSString::string(text ? std::string(text, length) : std::string());
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      std::vector<std::uint8_t> copy;
      if (bytes) copy.assign(bytes, bytes + length);
      return NSData::withBytes(std::move(copy));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);  // since the reference date
      return NSDate::at(static_cast<double>(sec) + static_cast<double>(usec) / 1e6);
    }
    case PLIST_UID: {
      uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return NSNumber::withUnsignedInteger(v);
    }
    case PLIST_ARRAY: {
      NSArray::Storage items;
      uint32_t n = plist_array_get_size(node);
      for (uint32_t i = 0; i < n; ++i) {
        auto item = convert(plist_array_get_item(node, i), depth + 1);
        if (!item) return nullptr;
        items.push_back(std::move(item));
      }
      return NSArray::withObjects(std::move(items));
    }
    case PLIST_DICT: {
      auto dict = NSMutableDictionary::make();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      bool complete = true;
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!key) break;
        auto converted = convert(value, depth + 1);
        if (converted)
          dict->set(key, std::move(converted));
        else
          complete = false;
        std::free(key);
        if (!complete) break;
      }
      std::free(it);
      if (!complete) return nullptr;
      return dict->copy();
    }
    case PLIST_KEY:
    case PLIST_NONE:
      break;
  }
  return nullptr;
}

// The file's bytes; false when there is no such file (silently) or it cannot be read
// (with a log line).
bool readFile(const std::string& path, const std::string& shownName, std::vector<char>& bytes) {
  // O_NONBLOCK: a FIFO in place of the file must not hang the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      CFLog(kCFLogLevelError, "CFPreferences: cannot open %s.plist: %s", shownName.c_str(),
            std::strerror(errno));
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestFile;
  if (!ok) {
    CFLog(kCFLogLevelError, "CFPreferences: %s.plist is not a regular file of at most %ld bytes",
          shownName.c_str(), static_cast<long>(kLargestFile));
    ::close(fd);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);  // a file that shrank while being read is parsed as it was read
  return true;
}

}  // namespace

std::string CFPreferencesDirectory() {
  const char* dir = std::getenv("KORAVEL_PREFERENCES_DIR");
  if (dir && *dir) return dir;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/Library/Preferences";
  return "";
}

id CFPreferencesCopyAppValue(NSString* key, NSString* applicationID) {
  if (!key || !applicationID) return nil;
  const std::string& app = applicationID->str();
  if (refusedIdentifier(app)) {
    CFLog(kCFLogLevelError, "CFPreferences: refused application identifier \"%s\"",
          printable(app).c_str());
    return nil;
  }
  if (key->str().find('\0') != std::string::npos) return nil;  // no plist key holds a NUL
  std::string dir = CFPreferencesDirectory();
  if (dir.empty()) return nil;

  const std::string shown = printable(app);
  std::vector<char> bytes;
  if (!readFile(dir + "/" + app + ".plist", shown, bytes)) return nil;
  return CFPreferencesValueInPropertyList(std::move(bytes), key, shown);
}

id CFPreferencesValueInPropertyList(std::vector<char> bytes, NSString* key,
                                    const std::string& shown) {
  if (!key || key->str().find('\0') != std::string::npos) return nil;
  // The parser recurses on nesting and copies shared objects out: what it would build
  // is measured first, and a list beyond the limits never reaches it.
  const PropertyListLimits limits;
  switch (measurePropertyList(bytes.data(), bytes.size(), limits)) {
    case PropertyListShape::Fits:
      break;
    case PropertyListShape::TooDeep:
      CFLog(kCFLogLevelError, "CFPreferences: %s.plist nests deeper than %d levels; refused",
            shown.c_str(), limits.deepestNesting);
      return nil;
    case PropertyListShape::TooMany:
      CFLog(kCFLogLevelError, "CFPreferences: %s.plist holds more than %zu objects; refused",
            shown.c_str(), limits.mostObjects);
      return nil;
    case PropertyListShape::TooLarge:
      CFLog(kCFLogLevelError,
            "CFPreferences: %s.plist holds more than %llu MiB of text and data; refused",
            shown.c_str(), static_cast<unsigned long long>(limits.mostBytes >> 20));
      return nil;
    case PropertyListShape::Malformed:
      bytes.clear();  // answered below as any other unreadable list
      break;
  }
  plist_t parsed = nullptr;
  if (!bytes.empty() && bytes.size() <= UINT32_MAX)
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
  PlistPtr root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
    CFLog(kCFLogLevelError, "CFPreferences: %s.plist is not a property list with a dictionary",
          shown.c_str());
    return nil;
  }
  plist_t node = plist_dict_get_item(root.get(), key->UTF8String());
  if (!node) return nil;
  return autorelease(convert(node, 0));
}
