/*
 * Answers hits, input and drawing for two controls that are hit on the non-transparent pixels of
 * an image rather than on their whole rectangle. Both pixel tests go through ImageTakes, and on
 * release both UpdateInput methods run HitTest again to learn whether the mouse was let go over
 * the control. HitTest also updates the tool tip or the manager's click state, while HitTestQuiet
 * leaves those alone. Init attaches the control to its dialog, which View checks for before it
 * draws or sizes itself to an image.
 */
#include "ui/widgets/user_view.h"

#include "ui/dialog_manager.h"

#include <algorithm>

bool ImageTakes(UiPainter& painter, const std::string& image, int32_t frame, const UiRect& rect,
                UiPoint point) {
    UiImageSize size;
    if (image.empty() || !painter.ImageSize(image, 1, size))
        return false;
    const UiRect placed{rect.left, rect.top, rect.left + size.frameWidth, rect.top + size.frameHeight};
    // Both conditions matter when image and rectangle differ in size: with a 40 wide image in a 30
    // wide rectangle at left 100, an opaque pixel at x 135 is still a miss.
    return (painter.ImagePixel(image, 1, frame, placed, point) >> 24) != 0 && rect.Contains(point);
}

namespace {

// Tells a missing image from a transparent pixel, since ImageTakes answers false for both.
bool HasImage(UiPainter& painter, const std::string& image) {
    UiImageSize size;
    return !image.empty() && painter.ImageSize(image, 1, size);
}

} // namespace

void User::Init(std::string className, std::string layoutName, Dialog* dialog) {
    Attach(std::move(className), std::move(layoutName), dialog);
}

UifControl* User::HitTest(UiPoint point) {
    UiPainter& painter = Manager().Painter();
    if (visible_ && !disabled_ && HasImage(painter, record_.Image)) {
        if (ImageTakes(painter, record_.Image, state_, record_.Rect, point)) {
            TellToolTip(true, point);
            return this;
        }
        // Keeps the control hit after the mouse has left its pixels, and leaves the tool tip as it
        // was.
        if (mouseActive_)
            return this;
        TellToolTip(false, point);
        return nullptr;
    }
    // Without an image the area is never hit, but its rectangle can still bring up the tool tip
    // while the left button is up.
    TellToolTip(!Manager().Snapshot().leftHeld && record_.Rect.Contains(point), point);
    return nullptr;
}

UifControl* User::HitTestQuiet(UiPoint point) {
    UiPainter& painter = Manager().Painter();
    if (!visible_ || !HasImage(painter, record_.Image))
        return nullptr;
    // The condition groups as (pixel hit or mouse-active); unlike HitTest, a disabled control
    // still answers here.
    return ImageTakes(painter, record_.Image, state_, record_.Rect, point) || mouseActive_ ? this : nullptr;
}

bool User::UpdateInput(UiPoint point, bool held) {
    if (!visible_ || disabled_) {
        if (held && toolTip_)
            toolTip_->UpdateHover(false, point);
        return false;
    }
    if (held)
        NotePress(point, true);
    else
        NoteRelease(HitTest(point) != nullptr);
    return true;
}

void User::Draw(int32_t layer) {
    if (visible_ && drawHandler_)
        drawHandler_(LayerFor(layer));
}

void View::Init(std::string className, std::string layoutName, Dialog* dialog) {
    Attach(std::move(className), std::move(layoutName), dialog);
}

void View::SetBackgroundImageSized(std::string name) {
    record_.Image = std::move(name);
    UiImageSize size;
    // When the image can't be measured, the new name stays and the rectangle keeps its old size.
    if (dialog_ && Manager().Painter().ImageSize(record_.Image, 1, size)) {
        record_.Rect.right = record_.Rect.left + size.frameWidth;
        record_.Rect.bottom = record_.Rect.top + size.frameHeight;
    }
}

void View::SetImage(bool scaled, const UiRect& rect, std::string name, int32_t value) {
    overlayScaled_ = scaled;
    overlayImage_ = std::move(name);
    overlayValue_ = value;
    int32_t w = rect.Width(), h = rect.Height();
    const UiRect& r = record_.Rect;
    // Shrinks in two steps that keep the proportions and never enlarges: 200x200 in a 100x50 view
    // becomes 100x100, then 50x50. Only the size of rect counts, and the result is placed by the
    // view's rectangle at this moment, so size the view first.
    if (r.Width() < w && w != 0) {
        const float s = float(r.Width()) / float(w);
        w = int32_t(float(w) * s);
        h = int32_t(float(h) * s);
    }
    if (r.Height() < h && h != 0) {
        const float s = float(r.Height()) / float(h);
        w = int32_t(float(w) * s);
        h = int32_t(float(h) * s);
    }
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    overlay_ = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

bool View::PixelTest(UiPoint point) {
    return ImageTakes(Manager().Painter(), record_.Image, state_, record_.Rect, point);
}

UifControl* View::HitTest(UiPoint point) {
    UiPainter& painter = Manager().Painter();
    const bool hasImage = HasImage(painter, record_.Image);
    if (!alwaysHitTested_ && (!visible_ || disabled_ || !hasImage)) {
        // A disabled view takes the click on its whole rectangle, transparent pixels included, yet
        // still reports no hit.
        if (visible_ && disabled_ && hasImage && record_.Rect.Contains(point)) {
            Manager().SetUiClickTaken(true);
            Manager().SetUiClickedControl(this);
        }
        return nullptr;
    }
    const bool hit = PixelTest(point);
    return HitAnswer(hit, point);
}

UifControl* View::HitTestQuiet(UiPoint point) {
    if (!alwaysHitTested_ && (!visible_ || !HasImage(Manager().Painter(), record_.Image)))
        return nullptr;
    return PixelTest(point) ? this : nullptr;
}

bool View::UpdateInput(UiPoint point, bool held) {
    if (!visible_ || disabled_)
        return false;
    if (held)
        NotePress(point, false);
    else
        NoteRelease(HitTest(point) != nullptr);
    return true;
}

void View::Draw(int32_t layer) {
    if (!visible_ || !dialog_)
        return;
    layer = LayerFor(layer);
    UiPainter& painter = Manager().Painter();
    // A bitwise mask, not a blend: the default tint of all ones changes nothing. The overlay below
    // is drawn with the untinted colour.
    const uint32_t colour = colour_ & tint_;
    const UiRect& r = record_.Rect;
    UiImageSize size;
    if (!record_.Image.empty() && painter.ImageSize(record_.Image, 1, size)) {
        if (!DrawTiledImage(painter, layer, 1, size, colour))
            painter.DrawImageFrame(layer, record_.Image, 1, state_, r, colour);
    }
    UiImageSize overlay;
    if (!overlayImage_.empty() && painter.ImageSize(overlayImage_, 1, overlay)) {
        const int32_t overlayLayer = overlayLayer_ != 0 ? overlayLayer_ : layer;
        // The scaled overlay fills the fitted rectangle with frame 0; the unscaled one takes only
        // its top-left corner and keeps the image's own size.
        if (overlayScaled_)
            painter.DrawImageFrame(overlayLayer, overlayImage_, 1, 0, overlay_, colour_);
        else
            painter.DrawImageFrame(overlayLayer, overlayImage_, 1, state_,
                                   {overlay_.left, overlay_.top, overlay_.left + overlay.frameWidth,
                                    overlay_.top + overlay.frameHeight},
                                   colour_);
    }
}
