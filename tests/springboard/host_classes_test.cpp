// The host's classes, each against what a plug-in relies on of it.
#include <cmath>
#include <vector>

#include "foundation/NSArray.h"
#include "host_fixture.h"
#include "quartz/CAShapeLayer.h"
#include "quartz/UIBezierPath.h"
#include "render/LayerRenderer.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/host/SBNumberPad.h"
#include "springboard/host/SBPasscodeNumberPadButton.h"
#include "springboard/host/SBUIPasscodeLockNumberPad.h"
#include "springboard/host/SBUIPasscodeLockView.h"
#include "springboard/host/SBWallpaper.h"
#include "uikit/UIWindow.h"

namespace {

// --- Keys, glyph layers and rings --------------------------------------------------------

std::vector<CALayer*> glyphsSeen;
// Filled in by hook() with the implementation each setter had before. The replacements below call
// through these, so the key still gets its layers.
IMP previousSetGlyph = nullptr, previousSetHighlightedGlyph = nullptr;

// As a plug-in replaces them: install, then hide.
void hidingSetGlyph(id self, SEL cmd, CALayer* layer) {
  // The host's own setter runs first and the hiding comes last, so nothing that setter does to the
  // layer can undo it.
  callIMP(previousSetGlyph, self, cmd, layer);
  // Recorded even when the layer is null, so the size of the list counts calls and not just
  // layers.
  glyphsSeen.push_back(layer);
  if (layer) layer->setHidden(YES);
}
void hidingSetHighlightedGlyph(id self, SEL cmd, CALayer* layer) {
  callIMP(previousSetHighlightedGlyph, self, cmd, layer);
  // Goes into the same list as the plain glyph, which lets the test check the order of the two
  // setters as well as their arguments.
  glyphsSeen.push_back(layer);
  if (layer) layer->setHidden(YES);
}

// The key asks for its glyph layers and its ring while it is being initialised, so a test that
// hooks those methods has to install the hook before it calls this.
std::shared_ptr<SBPasscodeNumberPadButton> makeKey(const char* ch) {
  auto key = SBPasscodeNumberPadButton::alloc();
  key->initForCharacter(NSString::stringWithUTF8String(ch));
  return key;
}

class KeyTest : public HostTest {};

TEST_F(KeyTest, AnswersItsCharacterThroughTheRuntime) {
  for (const char* ch : {"0", "1", "5", "9"}) {
    auto key = makeKey(ch);
    NSString* s = send<NSString*>(key, "stringCharacter"_sel);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->str(), ch);
    EXPECT_TRUE(key->isKindOfClass(objc_getClass("SBPasscodeNumberPadButton")));
  }
}

TEST_F(KeyTest, InstallsBothGlyphLayersThroughTheRuntimeAndNeverUnhidesThem) {
  // The list is a global and outlives a test, so it is emptied before the key is made.
  glyphsSeen.clear();
  hook("SBPasscodeNumberPadButton", "setGlyphLayer:"_sel,
       imp_implementationWithFunction<&hidingSetGlyph>(), &previousSetGlyph);
  hook("SBPasscodeNumberPadButton", "setHighlightedGlyphLayer:"_sel,
       imp_implementationWithFunction<&hidingSetHighlightedGlyph>(), &previousSetHighlightedGlyph);
  auto key = makeKey("4");
  // One call of each setter, the plain glyph first. The assertion stops the test here if a call is
  // absent, since the next lines index both entries.
  ASSERT_EQ(glyphsSeen.size(), 2u);
  EXPECT_EQ(glyphsSeen[0], key->glyphLayer());
  EXPECT_EQ(glyphsSeen[1], key->highlightedGlyphLayer());
  EXPECT_EQ(key->glyphLayer()->superlayer(), key->layer());
  // Pressing and releasing the key changes its look without showing a hidden glyph.
  for (BOOL on : {YES, NO, YES}) {
    // The look may change through opacity, as the next test shows, but not through the hidden
    // flag: a setHidden(NO) anywhere on this path would bring back a glyph that a plug-in has
    // hidden.
    send(key, "setHighlighted:"_sel, on);
    EXPECT_TRUE(key->glyphLayer()->hidden());
    EXPECT_TRUE(key->highlightedGlyphLayer()->hidden());
  }
}

TEST_F(KeyTest, ShowsOneGlyphAtATimeAndLightsItsRingWhileHeld) {
  auto key = makeKey("7");
  // Both glyph layers stay installed and swap opacity: 1 and 0 at rest, 0 and 1 while held.
  EXPECT_EQ(key->glyphLayer()->opacity(), 1);
  EXPECT_EQ(key->highlightedGlyphLayer()->opacity(), 0);
  key->setHighlighted(YES);
  EXPECT_EQ(key->glyphLayer()->opacity(), 0);
  EXPECT_EQ(key->highlightedGlyphLayer()->opacity(), 1);
  ASSERT_TRUE(key->revealingRingView());
  EXPECT_TRUE(key->revealingRingView()->revealed());
}

std::vector<CGRect> ringRects;
std::vector<double> ringRadii;
IMP previousRingPath = nullptr;

// As a plug-in replaces it: an empty outline for rings inside a passcode key.
UIBezierPath* emptyForKeys(id self, SEL cmd, CGRect rect, double radius) {
  // The arguments are noted before the choice below, so the test sees the rect and radius the host
  // asked with, not the zeros passed on for a key's ring.
  ringRects.push_back(rect);
  ringRadii.push_back(radius);
  UIView* ring = static_cast<UIView*>(self);
  // The answer depends on the ring already being inside its key. A ring with no superview, or with
  // another kind of parent, gets the outline it asked for.
  if (ring->superview() &&
      ring->superview()->isKindOfClass(objc_getClass("SBPasscodeNumberPadButton")))
    return callIMP<UIBezierPath*>(previousRingPath, self, cmd, CGRectZero, 0.0);
  return callIMP<UIBezierPath*>(previousRingPath, self, cmd, rect, radius);
}

TEST_F(KeyTest, TheRingAsksForItsOutlineThroughTheRuntimeFromInsideItsKey) {
  ringRects.clear();
  ringRadii.clear();
  hook("TPRevealingRingView", "_bezierPathForRect:cornerRadius:"_sel,
       imp_implementationWithFunction<&emptyForKeys>(), &previousRingPath);
  auto key = makeKey("2");
  TPRevealingRingView* ring = key->revealingRingView();
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->superview(), key.get());
  ASSERT_FALSE(ringRects.empty());
  EXPECT_DOUBLE_EQ(ringRects.back().size.width, ringRadii.back() * 2);
  EXPECT_LE(CGRectGetMaxX(ringRects.back()), TPNumberPadButton::kSize);
  // The emptied outline draws nothing: where the ring was is the background.
  ASSERT_TRUE(ring->outlineLayer()->path());
  EXPECT_TRUE(ring->outlineLayer()->path()->isEmpty());
  auto root = UIView::alloc();
  root->initWithFrame(CGRectMake(0, 0, 75, 75));
  root->setBackgroundColor(UIColor::blackColor());
  key->setFrame(root->bounds());
  root->addSubview(key.get());
  key->glyphLayer()->setOpacity(0);
  LayerRenderer r;
  Bitmap p = r.render(root->layer(), 1);
  for (int x = 0; x < 75; ++x) EXPECT_EQ(p.pixel(x, 37) & 0xffffff, 0u) << x;
}

TEST_F(KeyTest, TheRingOutlineIsARoundedRectOrEmpty) {
  auto ring = TPRevealingRingView::alloc();
  ring->initWithFrame(CGRectMake(0, 0, 75, 75));
  // The radius is half the side, so the rounded rect is a circle around (37.5, 37.5). The point
  // (3, 3) is 34.5 away on both axes, about 48.8 in all, which is more than 37.5.
  UIBezierPath* circle = send<UIBezierPath*>(ring, "_bezierPathForRect:cornerRadius:"_sel,
                                             CGRectMake(0, 0, 75, 75), 37.5);
  ASSERT_TRUE(circle);
  EXPECT_TRUE(circle->containsPoint({37.5, 37.5}));
  EXPECT_FALSE(circle->containsPoint({3, 3}));  // the corner lies outside the circle
  // The same arguments the replacement above passes on. The method has to answer them with an
  // empty path object rather than null, or a plug-in that hides rings this way would get nothing
  // to return.
  UIBezierPath* none =
      send<UIBezierPath*>(ring, "_bezierPathForRect:cornerRadius:"_sel, CGRectZero, 0.0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());
}

// --- The number pad ------------------------------------------------------------------------

std::shared_ptr<NSArray> tenKeys() {
  // The order fixes the indexes the tests use: digit n sits at index n - 1, and 0 comes last at
  // index 9.
  NSArray::Storage keys;
  for (const char* ch : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
    keys.push_back(makeKey(ch));
  return NSArray::withObjects(std::move(keys));
}

class NumberPadTest : public HostTest {};

TEST_F(NumberPadTest, LaysTheKeysOutAsTheDevicesGrid) {
  auto buttons = tenKeys();
  auto pad = SBNumberPadWithDelegate::alloc();
  UIView* built = send<UIView*>(pad, "initWithButtons:"_sel, buttons.get());
  // The initialiser has to return the receiver itself, since the tests go on using the pad they
  // allocated.
  ASSERT_EQ(built, pad.get());
  // No frame has been set here, so this width comes from the initialiser.
  EXPECT_DOUBLE_EQ(pad->bounds().size.width, 280);
  NSArray* answered = send<NSArray*>(pad, "buttons"_sel);
  ASSERT_EQ(answered->count(), 10u);
  struct Cell {
    const char* ch;
    int row, col;
  };
  const Cell cells[] = {{"1", 0, 0}, {"2", 0, 1}, {"3", 0, 2}, {"5", 1, 1},
                        {"7", 2, 0}, {"9", 2, 2}, {"0", 3, 1}};
  // Three columns of 75-point keys spread over 280 points: the left edges lie at 0, 102.5 and 205.
  const double step = (280 - 75) / 2.0;
  for (const Cell& c : cells) {
    // Keys are found by the character they answer, not by index, so the check of their places does
    // not lean on the order of the array.
    UIView* key = nullptr;
    for (id k : *answered)
      if (send<NSString*>(k, "stringCharacter"_sel)->str() == c.ch) key = static_cast<UIView*>(k);
    ASSERT_TRUE(key) << c.ch;
    EXPECT_EQ(key->superview(), pad.get());
    EXPECT_DOUBLE_EQ(key->frame().origin.x, c.col * step) << c.ch;
    EXPECT_DOUBLE_EQ(key->frame().origin.y, c.row * (75 + SBNumberPad::kRowGap)) << c.ch;
  }
  EXPECT_EQ(answered->objectAtIndex(9), buttons->objectAtIndex(9));  // the order given
}

TEST_F(NumberPadTest, FindsTheKeyUnderAPointOrNone) {
  auto pad = SBNumberPadWithDelegate::alloc();
  auto buttons = tenKeys();
  send<UIView*>(pad, "initWithButtons:"_sel, buttons.get());
  struct Probe {
    CGPoint point;
    const char* expected;  // nullptr: no key there
  };
  // Columns start at 0, 102.5 and 205, and the points assume rows 90 apart, so (242.5, 127.5) is
  // the centre of column 2, row 1: key 6. The misses are the empty place left of 0, the gap
  // between columns (75 to 102.5), the gap between rows (75 to 90), and a point left of the pad. A
  // change to the key size or row gap means working these out again.
  const Probe probes[] = {{{37.5, 37.5}, "1"},  {{140, 37.5}, "2"},       {{242.5, 127.5}, "6"},
                          {{140, 307.5}, "0"},  {{37.5, 307.5}, nullptr}, {{85, 37.5}, nullptr},
                          {{140, 82}, nullptr}, {{-5, 10}, nullptr}};
  for (const Probe& p : probes) {
    // The event is null, so the lookup has to manage with the point alone.
    UIView* key =
        send<UIView*>(pad, "buttonForPoint:forEvent:"_sel, p.point, static_cast<UIEvent*>(nullptr));
    if (!p.expected) {
      EXPECT_EQ(key, nullptr) << p.point.x << "," << p.point.y;
    } else {
      ASSERT_TRUE(key) << p.expected;
      EXPECT_EQ(send<NSString*>(key, "stringCharacter"_sel)->str(), p.expected);
    }
  }
}

// Records what a number pad tells its delegate.
class PadRecorder : public NSObject {
  // The pad reaches these methods by selector, not by C++ name; the selectors are bound to them at
  // the end of the file.
  OBJC_INTERFACE(PadRecorder)
 public:
  void keyDown(SBNumberPad*, UIView* key) { log.push_back("down " + character(key)); }
  void keyUp(SBNumberPad*, UIView* key) { log.push_back("up " + character(key)); }
  void keyCancelled(SBNumberPad*, UIView* key) { log.push_back("cancelled " + character(key)); }
  static std::string character(UIView* key) {
    return send<NSString*>(key, "stringCharacter"_sel)->str();
  }
  std::vector<std::string> log;
};

// The replacement never calls this, but hook() needs somewhere to store the old implementation,
// because it reads it back to restore the method after the test.
IMP previousButtonForPoint = nullptr;

class NumberPadTouchTest : public HostTest {
 protected:
  void SetUp() override {
    // Goes first: it registers the host classes and switches to the virtual clock before any view
    // is made.
    HostTest::SetUp();
    window = UIWindow::alloc();
    window->initWithFrame(CGRectMake(0, 0, 300, 400));
    pad = SBNumberPadWithDelegate::alloc();
    buttons = tenKeys();
    send<UIView*>(pad, "initWithButtons:"_sel, buttons.get());
    // The pad's origin is (10, 20) in the window, which is why the touch points below are written
    // as 10 + x and 20 + y.
    pad->setFrame(CGRectMake(10, 20, 280, 345));
    window->addSubview(pad.get());
    recorder = PadRecorder::alloc();
    send(pad, "setDelegate:"_sel, static_cast<NSObject*>(recorder.get()));
  }
  void touch(UITouchPhase phase, CGPoint windowPoint) {
    // Time moves on before each touch, so timestamps rise strictly within a test: 0.05, 0.10,
    // 0.15.
    t += 0.05;
    window->sendTouch(phase, windowPoint, t);
  }
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<SBNumberPadWithDelegate> pad;
  std::shared_ptr<NSArray> buttons;
  // The pad does not keep its delegate alive, so this pointer does. Resetting it is how a test
  // makes the delegate go away.
  std::shared_ptr<PadRecorder> recorder;
  double t = 0;
};

TEST_F(NumberPadTouchTest, ATapReportsKeyDownThenKeyUp) {
  // The centre of key 5: 102.5 + 37.5 across and 90 + 37.5 down in the pad, (150, 147.5) in the
  // window.
  CGPoint five{10 + 140, 20 + 127.5};
  touch(UITouchPhaseBegan, five);
  auto* key5 = static_cast<TPNumberPadButton*>(buttons->objectAtIndex(4));
  EXPECT_TRUE(key5->isHighlighted());
  // Three points off the centre is still well inside the key, so the press survives the move and
  // ends as a key-up.
  touch(UITouchPhaseMoved, {five.x + 3, five.y});
  touch(UITouchPhaseEnded, {five.x + 3, five.y});
  EXPECT_FALSE(key5->isHighlighted());
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"down 5", "up 5"}));
}

TEST_F(NumberPadTouchTest, LiftingFarFromTheKeyCancelsIt) {
  CGPoint one{10 + 37.5, 20 + 37.5};
  touch(UITouchPhaseBegan, one);
  // The finger is now at (137.5, 137.5) in the pad, which is on key 5. The press does not pass to
  // that key: key 1 loses its highlight at once, and the log ends with its cancellation and no
  // word of 5.
  touch(UITouchPhaseMoved, {one.x + 100, one.y + 100});
  EXPECT_FALSE(static_cast<TPNumberPadButton*>(buttons->objectAtIndex(0))->isHighlighted());
  touch(UITouchPhaseEnded, {one.x + 100, one.y + 100});
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"down 1", "cancelled 1"}));
}

// A tap on key 5, with buttonForPoint:forEvent: answering as the pad does, or replaced
// by one that answers another key or none: the pad presses what it answers (key 1 is
// then lifted far from its own frame, so it is cancelled rather than released).
struct KeyLookupCase {
  const char* name;
  bool replaced;
  int answer;  // with the replacement: the index of the key it answers, -1 for none
  std::vector<std::string> log;
};

// Not an owner: the fixture's array keeps the key alive. Set before the hook goes in, so a touch
// cannot meet a value left by an earlier case.
UIView* answeredKey = nullptr;
UIView* fixedKey(id, SEL, CGPoint, UIEvent*) { return answeredKey; }

class NumberPadKeyLookup : public NumberPadTouchTest,
                           public ::testing::WithParamInterface<KeyLookupCase> {};

TEST_P(NumberPadKeyLookup, FindsKeysOnlyThroughButtonForPoint) {
  const KeyLookupCase& c = GetParam();
  if (c.replaced) {
    answeredKey =
        c.answer < 0
            ? nullptr
            : static_cast<UIView*>(buttons->objectAtIndex(static_cast<NSUInteger>(c.answer)));
    // The pad exists already, and the hook still reaches it because the method is looked up in the
    // class when the message is sent.
    hook("SBNumberPadWithDelegate", "buttonForPoint:forEvent:"_sel,
         imp_implementationWithFunction<&fixedKey>(), &previousButtonForPoint);
  }
  // Both touches are at the centre of key 5. When key 1 is answered instead, its frame ends at 75,
  // so the lift is 65 points to its right and 52.5 below it, which gives "cancelled 1".
  touch(UITouchPhaseBegan, {10 + 140, 20 + 127.5});
  touch(UITouchPhaseEnded, {10 + 140, 20 + 127.5});
  EXPECT_EQ(recorder->log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NumberPadKeyLookup,
    ::testing::Values(KeyLookupCase{"ThePadsOwn", false, -1, {"down 5", "up 5"}},
                      KeyLookupCase{"AnotherKey", true, 0, {"down 1", "cancelled 1"}},
                      KeyLookupCase{"NoKey", true, -1, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// The delegate is held weakly: told of the tap while it lives, nil once it is gone, and
// a tap with nobody to tell breaks nothing.
class NumberPadDelegate : public NumberPadTouchTest,
                          public ::testing::WithParamInterface<bool /* kept */> {};

TEST_P(NumberPadDelegate, IsHeldWeakly) {
  const bool kept = GetParam();
  // A plain pointer taken before the reset. In the "Gone" case it no longer points at anything and
  // is not used.
  PadRecorder* delegate = recorder.get();
  // Drops the only strong reference, so the recorder is destroyed here and the pad's weak one has
  // to read as nil.
  if (!kept) recorder.reset();
  EXPECT_EQ(send<id>(pad, "delegate"_sel), kept ? static_cast<id>(delegate) : nullptr);
  // With the delegate gone there is no log to compare; the case passes by getting through the tap.
  touch(UITouchPhaseBegan, {10 + 140, 20 + 127.5});
  touch(UITouchPhaseEnded, {10 + 140, 20 + 127.5});
  if (kept) {
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"down 5", "up 5"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, NumberPadDelegate, ::testing::Values(true, false),
                         [](const auto& row) { return std::string(row.param ? "Alive" : "Gone"); });

// --- The lock number pad ------------------------------------------------------------------

// Records what reaches a lock view.
class LockViewRecorder : public NSObject {
  OBJC_INTERFACE(LockViewRecorder)
 public:
  void keyDown(UIView* pad, UIView* key) { log.push_back({"keyDown", pad, key}); }
  void keyUp(UIView* pad, UIView* key) { log.push_back({"keyUp", pad, key}); }
  void backspace(UIView* pad) { log.push_back({"backspace", pad, nullptr}); }
  // The views are kept as plain pointers and only compared. They stay valid because the test's own
  // window and lock pad outlive the checks.
  struct Call {
    std::string what;
    UIView* pad;
    UIView* key;
  };
  std::vector<Call> log;
};

TEST_F(HostTest, LockNumberPadPassesKeysOnWithTheNumberPadAndRecordsTheDownKey) {
  auto window = UIWindow::alloc();
  window->initWithFrame(CGRectMake(0, 0, 390, 844));
  auto lockPad = SBUIPasscodeLockNumberPad::alloc();
  // The lock pad picks its own size in init; the frame set next moves it and keeps that size.
  lockPad->init();
  lockPad->setFrame(
      CGRectMake(55, 300, lockPad->bounds().size.width, lockPad->bounds().size.height));
  window->addSubview(lockPad.get());
  auto recorder = LockViewRecorder::alloc();
  send(lockPad, "setDelegate:"_sel, static_cast<NSObject*>(recorder.get()));
  SBNumberPad* pad = lockPad->numberPad();
  ASSERT_TRUE(pad);
  EXPECT_TRUE(pad->isKindOfClass(objc_getClass("SBNumberPadWithDelegate")));
  // The path of a key press: the window finds the number pad, the number pad tells the lock pad as
  // its delegate, and the lock pad tells the recorder as its own.
  EXPECT_EQ(send<id>(pad, "delegate"_sel), lockPad.get());
  EXPECT_EQ(send<id>(lockPad, "delegate"_sel), recorder.get());

  UIView* eight = nullptr;
  for (id k : *pad->buttons())
    if (send<NSString*>(k, "stringCharacter"_sel)->str() == "8") eight = static_cast<UIView*>(k);
  ASSERT_TRUE(eight);
  // Converting to a null view gives window coordinates, so the touch finds the key wherever the
  // lock pad has put it.
  CGPoint at = eight->convertPointToView({37.5, 37.5}, nullptr);
  window->sendTouch(UITouchPhaseBegan, at, 1);
  EXPECT_EQ(send<UIView*>(lockPad, "downButton"_sel), eight);
  window->sendTouch(UITouchPhaseEnded, at, 1.1);
  // The down key is kept only for the length of the press, and is nil again once the key-up has
  // been passed on.
  EXPECT_EQ(send<UIView*>(lockPad, "downButton"_sel), nullptr);
  CGPoint del = lockPad->backspaceButton()->convertPointToView({50, 22}, nullptr);
  window->sendTouch(UITouchPhaseBegan, del, 2);
  window->sendTouch(UITouchPhaseEnded, del, 2.1);
  ASSERT_EQ(recorder->log.size(), 3u);
  EXPECT_EQ(recorder->log[0].what, "keyDown");
  // The view handed on is the inner number pad, not the lock pad that sends the message.
  EXPECT_EQ(recorder->log[0].pad, pad);
  EXPECT_EQ(recorder->log[0].key, eight);
  EXPECT_EQ(recorder->log[1].what, "keyUp");
  EXPECT_EQ(recorder->log[2].what, "backspace");
  EXPECT_EQ(recorder->log[2].pad, pad);
}

// --- The wallpaper ---------------------------------------------------------------------------

std::shared_ptr<UIImage> checkerboard(int size, std::uint32_t a, std::uint32_t b) {
  // Squares are two pixels wide: (0, 0) takes b and (2, 0) takes a. At scale 2, 64 pixels make 32
  // points, the size of the frames the tests use.
  std::vector<std::uint32_t> px(size * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) px[y * size + x] = ((x / 2 + y / 2) % 2) ? a : b;
  return UIImage::imageWithARGB32(size, size, 2, px);
}

TEST_F(HostTest, TheWallpaperControllerKeepsTheSharedViewInANamedIvar) {
  Class cls = objc_getClass("SBWallpaperController");
  ASSERT_TRUE(cls);
  id controller = send<id>(cls, "sharedInstance"_sel);
  ASSERT_TRUE(controller);
  EXPECT_EQ(send<id>(cls, "sharedInstance"_sel), controller);
  auto picture = checkerboard(64, 0xff000000, 0xff202020);
  auto view = SBFWallpaperView::alloc();
  view->initWithFrameImage(CGRectMake(0, 0, 32, 32), picture.get());
  static_cast<SBWallpaperController*>(controller)->setSharedWallpaperView(view.get());
  // The ivar is looked up by its name, as code without the class's header would do it, so the name
  // is part of what the host promises.
  Ivar ivar = class_getInstanceVariable(object_getClass(controller), "_sharedWallpaperView");
  ASSERT_TRUE(ivar);
  {
    // Without the pool the autoreleased reference would outlive this block, keep the view alive
    // past the reset below, and make the nil check fail.
    AutoreleasePool pool;  // the read hands out the view autoreleased
    EXPECT_EQ(object_getIvar(controller, ivar), view.get());
  }
  view.reset();  // held weakly: the screen owns its view
  EXPECT_EQ(object_getIvar(controller, ivar), nullptr);
}

TEST_F(HostTest, TheWallpaperViewAnswersLegibilityBlurAndBounds) {
  struct Case {
    std::uint32_t a, b;
    // The expected red of the text colour: 1 is white, for the dark picture, and 0 is black, for
    // the light one.
    double primaryWhite;
  };
  for (const Case& c : {Case{0xff000000, 0xff303030, 1.0}, Case{0xffffffff, 0xffd0d0d0, 0.0}}) {
    auto picture = checkerboard(64, c.a, c.b);
    auto view = SBFWallpaperView::alloc();
    view->initWithFrameImage(CGRectMake(0, 0, 32, 32), picture.get());
    id settings = send<id>(view, "legibilitySettings"_sel);
    UIColor* primary = send<UIColor*>(settings, "primaryColor"_sel);
    ASSERT_TRUE(primary);
    EXPECT_DOUBLE_EQ(primary->red(), c.primaryWhite);
    EXPECT_EQ(send<CGRect>(view, "bounds"_sel).size.width, 32);

    UIImage* blurred = send<UIImage*>(view, "_blurredImage"_sel);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(send<UIImage*>(view, "_blurredImage"_sel), blurred);  // made once
    EXPECT_NEAR(blurred->size().width, picture->size().width, 1);
    // The squares are blurred away: neighbours differ much less than in the original.
    auto spread = [](const UIImage& img) {
      int most = 0;
      for (int y = 0; y + 1 < img.pixelHeight(); ++y)
        for (int x = 0; x + 1 < img.pixelWidth(); ++x)
          most = std::max(most, std::abs(int((img.pixelAt(x, y) >> 8) & 0xff) -
                                         int((img.pixelAt(x + 1, y) >> 8) & 0xff)));
      return most;
    };
    // Checks the input first: the two tones differ by 48 levels in the dark picture and 47 in the
    // light one. A flat picture would pass the blur check without any blurring. Green is enough to
    // compare, since the colours are greys.
    EXPECT_GE(spread(*picture), 40);
    EXPECT_LE(spread(*blurred), 6);
  }
}

TEST(DefaultWallpaperTest, IsTheSameEveryTimeAndHasNoHardBands) {
  auto a = springboard::makeDefaultWallpaper(60, 120, 1);
  auto b = springboard::makeDefaultWallpaper(60, 120, 1);
  ASSERT_TRUE(a && b);
  // At scale 1 the image has 60 x 120 = 7200 pixels, and each has to match for the picture to
  // count as the same.
  EXPECT_TRUE(std::equal(a->pixelData(), a->pixelData() + 60 * 120, b->pixelData()));
  // Top darker than bottom, and no jump of more than a few levels between rows.
  auto green = [&](int x, int y) { return int((a->pixelAt(x, y) >> 8) & 0xff); };
  EXPECT_LT(green(30, 2), green(30, 117));
  for (int y = 0; y + 1 < 120; ++y) EXPECT_LE(std::abs(green(30, y) - green(30, y + 1)), 6) << y;
}

// The selectors have to be spelled exactly as the pad sends them. Each colon stands for one
// argument, here the pad and the key.
OBJC_IMPLEMENTATION(PadRecorder, NSObject) {
  cls.method<&PadRecorder::keyDown>("numberPad:keyDown:");
  cls.method<&PadRecorder::keyUp>("numberPad:keyUp:");
  cls.method<&PadRecorder::keyCancelled>("numberPad:keyCancelled:");
}
OBJC_IMPLEMENTATION(LockViewRecorder, NSObject) {
  // The lock pad's messages have names of their own, distinct from the number pad's. The backspace
  // selector has a single colon because it carries the pad and no key.
  cls.method<&LockViewRecorder::keyDown>("passcodeLockNumberPad:keyDown:");
  cls.method<&LockViewRecorder::keyUp>("passcodeLockNumberPad:keyUp:");
  cls.method<&LockViewRecorder::backspace>("passcodeLockNumberPadBackspaceButtonHit:");
}

}  // namespace
