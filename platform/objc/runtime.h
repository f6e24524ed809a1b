// The object runtime: classes by name, selectors, methods with type encodings,
// ivars, and messaging.
//
// Edges, decided once:
// - a lookup that finds nothing answers nil (objc_getClass, class_getInstanceMethod…);
// - a message to nil does nothing and answers a zero value;
// - an unknown selector, a call whose signature differs from the method's encoding,
//   or an object of the wrong class where a method expects another, throws
//   objc_exception with a message naming the class, the selector and the encodings;
// - an implementation that takes its receiver as a particular class can only be
//   installed (class_addMethod, method_setImplementation) in that class or below, so
//   a message never hands a method an object it cannot take.
//
// This header is the C interface. It also brings messaging (objc/message.h) and the
// class builder (objc/class_builder.h), so one include gives a reader the whole runtime.
#pragma once

#include <stdexcept>

#include "objc/NSObject.h"
#include "objc/encoding.h"
#include "objc/stand_in.h"
#include "objc/types.h"

// A misuse of the runtime; what() is the whole story.
class objc_exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- Classes -------------------------------------------------------------------

Class objc_getClass(const char* name);
const char* class_getName(Class cls);
Class class_getSuperclass(Class cls);
BOOL class_isMetaClass(Class cls);
// The class of an object; for a class object, its metaclass.
Class object_getClass(id obj);
const char* object_getClassName(id obj);
BOOL class_isSubclassOf(Class cls, Class ancestor);  // a class counts as its own subclass

// --- Selectors ------------------------------------------------------------------

SEL sel_registerName(const char* name);
const char* sel_getName(SEL sel);

// --- Methods --------------------------------------------------------------------

Method class_getInstanceMethod(Class cls, SEL sel);  // searches superclasses
Method class_getClassMethod(Class cls, SEL sel);     // on the metaclass
SEL method_getName(Method m);
IMP method_getImplementation(Method m);
// Answers the old implementation. Refuses (objc_exception) one of another signature,
// or one whose receivers are of a class the method's class is not.
IMP method_setImplementation(Method m, IMP imp);
const char* method_getTypeEncoding(Method m);
// Adds when the class itself lacks the selector (an override when only a superclass
// has it) and answers YES; answers NO and changes nothing when the class has it;
// does nothing for a nil class. Refuses (objc_exception) an implementation whose
// real signature is not `types`, or whose receivers are of a class cls is not.
BOOL class_addMethod(Class cls, SEL sel, IMP imp, const char* types);
// The implementation a message to an instance of cls would run, or nil.
IMP class_getMethodImplementation(Class cls, SEL sel);
BOOL class_respondsToSelector(Class cls, SEL sel);

// --- Instance variables ------------------------------------------------------------

Ivar class_getInstanceVariable(Class cls, const char* name);  // searches superclasses
const char* ivar_getName(Ivar ivar);
const char* ivar_getTypeEncoding(Ivar ivar);
std::ptrdiff_t ivar_getOffset(Ivar ivar);
// Reads an object ivar through its declared member; nil for a nil object or ivar,
// or an ivar that holds no object. Throws when obj is not of the ivar's class.
id object_getIvar(id obj, Ivar ivar);

// --- Implementations -----------------------------------------------------------------

const char* imp_getTypeEncoding(IMP imp);

#include "objc/class_builder.h"
#include "objc/message.h"
