// The wallpaper: the view that shows it, the shared controller that knows that view,
// and the default picture, made in code.
#pragma once

#include <memory>

#include "uikit/UIColor.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UIView.h"

// The colours that read well over a wallpaper.
class _UILegibilitySettings : public NSObject {
  OBJC_INTERFACE(_UILegibilitySettings)
 public:
  // White over a dark picture, black over a light one: the picture as it shows under a
  // black veil of `veilOpacity` (0: none).
  static std::shared_ptr<_UILegibilitySettings> forImage(const UIImage* image,
                                                         double veilOpacity = 0);
  UIColor* primaryColor() const { return primary_.get(); }
  UIColor* secondaryColor() const { return secondary_.get(); }
  // Black text, over a light picture.
  bool darkText() const { return darkText_; }

 private:
  bool darkText_ = false;
  std::shared_ptr<UIColor> primary_;
  std::shared_ptr<UIColor> secondary_;
};

class SBFWallpaperView : public UIView {
  OBJC_INTERFACE(SBFWallpaperView)
 public:
  // Shows the image filling the frame (aspect fill, cropped at the edges).
  SBFWallpaperView* initWithFrameImage(CGRect frame, UIImage* image);

  // The black veil, of this opacity, that the screen shown over the wallpaper lays on
  // it (0: none). Legibility and the blurred image are of what shows, veil included,
  // so that text coloured by them reads as the screen's own text does.
  void setVeilOpacity(double opacity);
  double veilOpacity() const { return veil_; }

  UIImage* wallpaperImage() const { return image_.get(); }
  // The wallpaper under its veil, as it shows; made on first use.
  UIImage* shownImage();
  _UILegibilitySettings* legibilitySettings() const { return legibility_.get(); }
  // A blurred copy of the wallpaper under its veil, the same size in points at a lower
  // resolution, with the passcode screen's legibility tint (springboard::legibilityTint);
  // made on first use and kept until the veil changes.
  UIImage* _blurredImage();
  UIImageView* imageView() const { return imageView_.get(); }

  void layoutSubviews() override;

 private:
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<UIImage> shown_;  // the image under the veil, once asked for
  std::shared_ptr<UIImage> blurred_;
  double veil_ = 0;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<_UILegibilitySettings> legibility_;
};

class SBWallpaperController : public NSObject {
  OBJC_INTERFACE(SBWallpaperController)
 public:
  // The one controller of the process.
  static SBWallpaperController* sharedInstance();

  // Held weakly: the screen's view tree owns the view.
  SBFWallpaperView* sharedWallpaperView() const { return _sharedWallpaperView.lock().get(); }
  void setSharedWallpaperView(SBFWallpaperView* view);

  // Declared to the runtime under this name, for readers that find it by name.
  std::weak_ptr<SBFWallpaperView> _sharedWallpaperView;
};

namespace springboard {

// The default wallpaper: a dusk gradient with two soft glows, `pixelWidth` ×
// `pixelHeight` pixels at `scale`. The same pixels on every run.
std::shared_ptr<UIImage> makeDefaultWallpaper(int pixelWidth, int pixelHeight, double scale);

// The image under a black veil of `opacity` (0 to 1), as it shows on screen.
std::shared_ptr<UIImage> veiledImage(const UIImage& image, double opacity);

// A box blur of three passes (close to a Gaussian of about `radius` pixels), worked on
// a copy reduced by `reduction` in each direction, of the image as it shows under a
// black veil of `veilOpacity`; the result keeps the image's size in points.
std::shared_ptr<UIImage> blurImage(const UIImage& image, int radius, int reduction,
                                   double veilOpacity = 0);

// What the passcode screen's glass shows of the picture behind it: colours of more
// saturation, all brought to one luminance on which text of the legibility settings'
// primary colour, drawn at the dial's 80% opacity, reads at 4.5:1 or better. Lighter than
// a dark picture, darker than a light one.
std::shared_ptr<UIImage> legibilityTint(const UIImage& image, bool darkText);
inline constexpr double kGlassLuminance = 0.115;         // under white text
inline constexpr double kGlassLuminanceDarkText = 0.25;  // under black text

// The veil the passcode screen lays over the part of the wallpaper from `fromTop` of its
// height down (0 to 1), so that the glass stands 3:1 apart from it: black over a picture
// for white text until nine in ten of its pixels are below kBackdropBelow, white over one
// for black text until nine in ten are above kBackdropAbove, the wallpaper `picture` taken
// as it shows under a black veil of `veilOpacity`. The opacity, 0 to kMostBackdrop.
double passcodeBackdropOpacity(const UIImage& picture, double fromTop, bool darkText,
                               double veilOpacity = 0);
inline constexpr double kBackdropBelow = 0.0025;
inline constexpr double kBackdropAbove = 0.9;
inline constexpr double kMostBackdrop = 0.97;

}  // namespace springboard
