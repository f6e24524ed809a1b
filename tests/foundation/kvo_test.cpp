/*
 * Checks key-value observing by changing one property and comparing what its observers were told.
 * A change runs from the setter through didChangeValueForKey to the observers registered for that
 * key with addObserver, and the recording observer keeps each notification for the test to read.
 * Registrations don't keep the observer alive, so several tests remove or destroy an observer at
 * awkward moments, even halfway through a delivery, and then look at the recorded calls and
 * observationCount.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSKeyValueObserving.h"
#include "foundation/NSNull.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"

// An object with one observable property, whose setter reports each change.
class FDObserved : public NSObject {
  OBJC_INTERFACE(FDObserved)

 public:
  void setText(NSString* text) {
    // Stored before the report, so an observer that runs inside didChangeValueForKey finds the
    // property already changed. Null passes through both lines and counts as a change too.
    text_ = retain(text);
    didChangeValueForKey(this, "text", text);
  }

 private:
  std::shared_ptr<NSString> text_;
};
OBJC_IMPLEMENTATION(FDObserved, NSObject) { cls.method<&FDObserved::setText>("setText:"); }
OBJC_REGISTER(FDObserved);

// Records every notification it gets.
class FDObserver : public NSObject {
  OBJC_INTERFACE(FDObserver)

 public:
  // The key path is copied and the dictionary retained, since a test reads them after the
  // notification has returned. The object pointer is not owned and serves for comparison.
  struct Call {
    std::string keyPath;
    NSObject* object;
    std::shared_ptr<NSDictionary> change;
    void* context;
  };
  void observeValueForKeyPathOfObjectChangeContext(NSString* keyPath, NSObject* object,
                                                   NSDictionary* change, void* context) {
    calls.push_back(Call{keyPath->str(), object, retain(change), context});
    // Runs after the call is recorded, so a hook that removes or releases another observer still
    // leaves this notification in the list.
    if (onCall) onCall();
  }
  std::vector<Call> calls;
  std::function<void()> onCall;
};
OBJC_IMPLEMENTATION(FDObserver, NSObject) {
  cls.method<&FDObserver::observeValueForKeyPathOfObjectChangeContext>(
      "observeValueForKeyPath:ofObject:change:context:");
}
OBJC_REGISTER(FDObserver);

namespace {

class ObservationTest : public FoundationTest {
 protected:
  std::shared_ptr<FDObserved> observed = FDObserved::alloc();
  std::shared_ptr<FDObserver> observer = FDObserver::alloc();
  int context = 0;
};

TEST_F(ObservationTest, NewValueArrivesSynchronouslyUnderOptionNew) {
  addObserver(observed.get(), observer.get(), "text", NSKeyValueObservingOptionNew, &context);
  auto text = NSString::string("hello");
  send<void>(observed, "setText:"_sel, text);
  ASSERT_EQ(observer->calls.size(), 1u);
  const auto& call = observer->calls[0];
  EXPECT_EQ(call.keyPath, "text");
  EXPECT_EQ(call.object, observed.get());
  EXPECT_EQ(call.context, &context);
  EXPECT_EQ(call.change->objectForKey(NSString::string(NSKeyValueChangeNewKey).get()), text.get());
  auto* kind = static_cast<NSNumber*>((*call.change)[NSKeyValueChangeKindKey]);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->unsignedIntegerValue(), NSKeyValueChangeSetting);
  removeObserver(observed.get(), observer.get(), "text");
}

TEST_F(ObservationTest, ChangeDictionaryFollowsTheOptions) {
  // Each row changes the property to nil. With the New option the entry is NSNull, which stands in
  // for nil in the dictionary; without it the lookup finds no entry and gives nullptr. Options 0
  // still brings the notification itself.
  struct {
    NSUInteger options;
    bool hasNew;
  } cases[] = {
      {0, false}, {NSKeyValueObservingOptionNew, true}, {NSKeyValueObservingOptionOld, false}};
  for (const auto& c : cases) {
    observer->calls.clear();
    addObserver(observed.get(), observer.get(), "text", c.options, nullptr);
    observed->setText(nullptr);
    ASSERT_EQ(observer->calls.size(), 1u);
    id value = (*observer->calls[0].change)[NSKeyValueChangeNewKey];
    EXPECT_EQ(value, c.hasNew ? static_cast<id>(NSNull::null()) : nullptr) << c.options;
    removeObserver(observed.get(), observer.get(), "text");
  }
}

TEST_F(ObservationTest, OnlyTheChangedKeyIsReported) {
  addObserver(observed.get(), observer.get(), "font", NSKeyValueObservingOptionNew, nullptr);
  observed->setText(NSString::string("x").get());
  EXPECT_TRUE(observer->calls.empty());
  removeObserver(observed.get(), observer.get(), "font");
}

TEST_F(ObservationTest, RemovingWhatIsNotRegisteredIsAClearError) {
  try {
    removeObserver(observed.get(), observer.get(), "text");
    FAIL() << "no error";
  } catch (const objc_exception& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot remove an observer <FDObserver"),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("\"text\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("not registered as an observer"), std::string::npos);
  }
  // The registration carries &context, so a wrong key and an explicit null context both fail to
  // match. Those failures must leave it in place, or the correct removal after them would throw.
  // The last removal names no context and throws because nothing is left.
  addObserver(observed.get(), observer.get(), "text", 0, &context);
  EXPECT_THROW(removeObserver(observed.get(), observer.get(), "font"), objc_exception);
  EXPECT_THROW(removeObserver(observed.get(), observer.get(), "text", nullptr), objc_exception);
  removeObserver(observed.get(), observer.get(), "text", &context);
  EXPECT_THROW(removeObserver(observed.get(), observer.get(), "text"), objc_exception);
}

// An observer that unregisters in its own teardown, as every well-behaved observer does.
class FDTidyObserver : public FDObserver {
  OBJC_INTERFACE(FDTidyObserver)

 public:
  ~FDTidyObserver() override {
    // By now the last shared_ptr is gone and weak references to this observer have expired, so
    // removal has to work from the raw pointer. The lock skips it when the observed object went
    // first.
    if (auto target = observed.lock()) removeObserver(target.get(), this, "text");
  }
  std::weak_ptr<NSObject> observed;
};
OBJC_IMPLEMENTATION(FDTidyObserver, FDObserver) {}
OBJC_REGISTER(FDTidyObserver);

TEST_F(ObservationTest, AnObserverMayUnregisterInItsTeardown) {
  auto tidy = FDTidyObserver::alloc();
  tidy->observed = observed;
  addObserver(observed.get(), tidy.get(), "text", 1, nullptr);
  EXPECT_NO_THROW(tidy.reset());
  EXPECT_EQ(observationCount(observed.get()), 0u);
  observed->setText(nullptr);  // nothing left to call
}

TEST_F(ObservationTest, NoObservationStaysAfterRemoval) {
  addObserver(observed.get(), observer.get(), "text", 1, nullptr);
  addObserver(observed.get(), observer.get(), "text", 1, nullptr);  // twice: two registrations
  EXPECT_EQ(observationCount(observed.get()), 2u);
  observed->setText(nullptr);
  EXPECT_EQ(observer->calls.size(), 2u);
  // Takes away one of the two registrations, so the next change adds a single call: 2 + 1 = 3.
  // After the second removal the total stays at 3.
  removeObserver(observed.get(), observer.get(), "text");
  observed->setText(nullptr);
  EXPECT_EQ(observer->calls.size(), 3u);
  removeObserver(observed.get(), observer.get(), "text");
  observed->setText(nullptr);
  EXPECT_EQ(observer->calls.size(), 3u);
  EXPECT_EQ(observationCount(observed.get()), 0u);
}

TEST_F(ObservationTest, AnObserverThatIsGoneIsNeverCalled) {
  std::weak_ptr<FDObserver> watched = observer;
  addObserver(observed.get(), observer.get(), "text", 1, nullptr);
  observer.reset();  // gone without removing itself
  ASSERT_TRUE(watched.expired());
  observed->setText(
      NSString::string("after").get());  // AddressSanitizer: no call into freed memory
  EXPECT_EQ(observationCount(observed.get()), 0u);
}

TEST_F(ObservationTest, AnObserverRemovedDuringANotificationIsNotCalled) {
  auto second = FDObserver::alloc();
  // Observers are told in registration order, so this removal happens while the second one is
  // still waiting for the same change. Delivery must check that a registration still stands before
  // calling it.
  observer->onCall = [&] { removeObserver(observed.get(), second.get(), "text"); };
  addObserver(observed.get(), observer.get(), "text", 1, nullptr);
  addObserver(observed.get(), second.get(), "text", 1, nullptr);
  observed->setText(nullptr);
  EXPECT_EQ(observer->calls.size(), 1u);
  EXPECT_TRUE(second->calls.empty());
  removeObserver(observed.get(), observer.get(), "text");
}

TEST_F(ObservationTest, AnObserverReleasedByAnEarlierOneIsNotCalled) {
  auto second = FDObserver::alloc();
  std::weak_ptr<FDObserver> watched = second;
  // Drops the last strong reference during delivery, so the second observer is destroyed before
  // its turn. The count of 1 afterwards is the first observer's registration; the dead one no
  // longer counts.
  observer->onCall = [&] { second.reset(); };
  addObserver(observed.get(), observer.get(), "text", 1, nullptr);
  addObserver(observed.get(), second.get(), "text", 1, nullptr);
  observed->setText(nullptr);
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(observationCount(observed.get()), 1u);
  removeObserver(observed.get(), observer.get(), "text");
}

TEST_F(ObservationTest, UnsupportedOptionsAndNilArguments) {
  EXPECT_THROW(addObserver(observed.get(), observer.get(), "text", NSKeyValueObservingOptionInitial,
                           nullptr),
               objc_exception);
  EXPECT_THROW(addObserver(observed.get(), observer.get(), nullptr, 1, nullptr), objc_exception);
  // A nil object or observer is ignored without registering anything, unlike the nil key path
  // above, which throws.
  addObserver(nullptr, observer.get(), "text", 1, nullptr);
  addObserver(observed.get(), nullptr, "text", 1, nullptr);
  EXPECT_EQ(observationCount(observed.get()), 0u);
  didChangeValueForKey(nullptr, "text", nil);
}

TEST_F(ObservationTest, AnObserverWithoutTheCallbackIsAClearError) {
  auto plain = NSString::string("not an observer");
  addObserver(observed.get(), plain.get(), "text", 1, nullptr);
  // addObserver accepts an object that lacks the callback; the error comes with the first change.
  // The registration outlives that exception, so it still has to be removed.
  EXPECT_THROW(observed->setText(nullptr), objc_exception);
  removeObserver(observed.get(), plain.get(), "text");
}

}  // namespace
