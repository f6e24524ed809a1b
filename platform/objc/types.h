// The runtime's handle types, shared by every layer.
#pragma once

#include <cstdint>

class NSObject;
struct objc_class;
struct objc_selector;
struct objc_method;
struct objc_ivar;
struct objc_imp;

// A non-owning object reference, as a message argument is.
using id = NSObject*;
using Class = objc_class*;
using SEL = const objc_selector*;
using Method = objc_method*;
using Ivar = const objc_ivar*;
// An implementation: a function together with the type encoding of its real signature.
using IMP = const objc_imp*;

using BOOL = bool;
inline constexpr BOOL YES = true;
inline constexpr BOOL NO = false;
inline constexpr std::nullptr_t nil = nullptr;
inline constexpr std::nullptr_t Nil = nullptr;

using NSInteger = long;
using NSUInteger = unsigned long;
