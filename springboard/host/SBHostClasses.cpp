#include "springboard/host/SBHostClasses.h"

#include <algorithm>

#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SBNumberPad.h"
#include "springboard/host/SBPasscodeNumberPadButton.h"
#include "springboard/host/SBUIPasscodeLockNumberPad.h"
#include "springboard/host/SBUIPasscodeLockView.h"
#include "springboard/host/SBWallpaper.h"

namespace springboard {
namespace {

std::set<std::string>& available() {
  static std::set<std::string> names;
  return names;
}

template <class T>
Class registrar() {
  return T::class_();
}

// Where the screen needs one of several classes, the first available is used.
struct Need {
  std::vector<const char*> anyOf;
  const char* what;
};
const Need kNeeds[] = {
    {{"SBPasscodeNumberPadButton", "TPNumberPadButton"}, "the keypad's keys"},
    {{"SBNumberPadWithDelegate", "SBNumberPad"}, "the number pad"},
    {{"SBUIPasscodeLockNumberPad"}, "the lock number pad"},
    {{"SBUIPasscodeBackspaceButton"}, "the Cancel/Delete key"},
    {{"SBUIPasscodeEntryField"}, "the entry dots"},
    {{"SBUIPasscodeLockViewSimpleFixedDigitKeypad"}, "the passcode lock view"},
    {{"_UILegibilitySettings"}, "the wallpaper's legibility settings"},
    {{"SBFWallpaperView"}, "the wallpaper view"},
    {{"SBLockScreenView"}, "the lock screen"},
    {{"SBHomeScreenView"}, "the home screen"},
};

}  // namespace

const std::vector<HostClass>& hostClasses() {
  static const std::vector<HostClass> classes = {
      {"TPRevealingRingView", nullptr, &registrar<TPRevealingRingView>, "keys without rings"},
      {"TPNumberPadButton", nullptr, &registrar<TPNumberPadButton>, ""},
      {"SBPasscodeNumberPadButton", "TPNumberPadButton", &registrar<SBPasscodeNumberPadButton>,
       "keys of the general class TPNumberPadButton"},
      {"SBNumberPad", nullptr, &registrar<SBNumberPad>, ""},
      {"SBNumberPadWithDelegate", "SBNumberPad", &registrar<SBNumberPadWithDelegate>,
       "a number pad of the general class SBNumberPad"},
      {"SBUIPasscodeBackspaceButton", nullptr, &registrar<SBUIPasscodeBackspaceButton>, ""},
      {"SBUIPasscodeLockNumberPad", nullptr, &registrar<SBUIPasscodeLockNumberPad>, ""},
      {"SBUIPasscodeEntryField", nullptr, &registrar<SBUIPasscodeEntryField>, ""},
      {"SBUIPasscodeLockViewBase", nullptr, &registrar<SBUIPasscodeLockViewBase>, ""},
      {"SBUIPasscodeLockViewSimpleFixedDigitKeypad", "SBUIPasscodeLockViewBase",
       &registrar<SBUIPasscodeLockViewSimpleFixedDigitKeypad>, ""},
      {"_UILegibilitySettings", nullptr, &registrar<_UILegibilitySettings>, ""},
      {"SBFWallpaperView", nullptr, &registrar<SBFWallpaperView>, ""},
      {"SBWallpaperController", nullptr, &registrar<SBWallpaperController>,
       "no shared wallpaper controller"},
      {"SBLockScreenView", nullptr, &registrar<SBLockScreenView>, ""},
      {"SBHomeScreenView", nullptr, &registrar<SBHomeScreenView>, ""},
  };
  return classes;
}

bool registerHostClasses(const std::set<std::string>& excluded, std::string* error) {
  const auto& all = hostClasses();
  for (const auto& name : excluded) {
    if (std::none_of(all.begin(), all.end(), [&](const HostClass& c) { return name == c.name; })) {
      if (error) *error = "no host class is named " + name;
      return false;
    }
  }
  std::set<std::string> left;
  for (const HostClass& c : all) {
    bool out = excluded.count(c.name) || (c.superclass && !left.count(c.superclass));
    if (!out) left.insert(c.name);
  }
  for (const Need& need : kNeeds) {
    if (std::none_of(need.anyOf.begin(), need.anyOf.end(),
                     [&](const char* n) { return left.count(n) > 0; })) {
      std::string names;
      for (const char* n : need.anyOf) names += (names.empty() ? "" : " or ") + std::string(n);
      if (error)
        *error = "the lock screen cannot be built without " + names + " (" + need.what + ")";
      return false;
    }
  }
  for (const HostClass& c : all)
    if (left.count(c.name)) {
      c.registrar();
      available().insert(c.name);
    }
  return true;
}

bool isHostClassAvailable(const char* name) { return name && available().count(name) > 0; }

const char* firstAvailableHostClass(std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (isHostClassAvailable(n)) return n;
  return nullptr;
}

}  // namespace springboard
