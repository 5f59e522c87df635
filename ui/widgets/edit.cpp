/*
 * Holds one line of bytes with a caret that is kept both as a byte index and as an x on screen. A
 * click released on the box makes UpdateInput take the manager's focus; while editing, it passes
 * the frames without a held button to KeyStep, which turns the manager's key input into changes of
 * text_. In plain mode the caret's x is carried along by the measured width of what it passes,
 * gains or loses. In scrolling mode ScrollingKeyStep changes the indices, then Refit derives the
 * visible text and CaretFromVisible the x, in that order.
 */
#include "ui/widgets/edit.h"

#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"

#include <algorithm>

namespace {

// The interface texts use a single-byte code page: no byte leads a pair.
bool IsLeadByte(char) {
    // With this answer CharLengthAt gives 1 at each index, so the caret steps and deletes byte by
    // byte.
    return false;
}

} // namespace

// The manager hands out the focused edit as a plain pointer, which must not outlive this object.
Edit::~Edit() {
    LetGoOfFocus();
}

// An edit that is not the focused one leaves the manager alone, so ending its own editing cannot
// take the keys from another edit.
void Edit::LetGoOfFocus() {
    if (dialog_ && Manager().FocusedEdit() == this)
        Manager().SetFocusedEdit(nullptr);
}

void Edit::Init(std::string className, std::string layoutName, Dialog* dialog) {
    Attach(std::move(className), std::move(layoutName), dialog);
    ResolveCaption();
}

// The cut applies to text_ and what is shown of it; the caption and the measured rectangle take
// the text as given. With a maximum of 4, "abcdef" is stored as "abcd".
void Edit::SetText(const std::string& text) {
    text_ = text;
    if (maxLength_ != 0 && text_.size() > size_t(maxLength_))
        text_.resize(size_t(maxLength_));
    record_.Caption = text;
    // A shorter text pulls the index back to its end: index 5 with a three-byte text becomes 3,
    // which keeps later substr and insert calls in range.
    caretIndex_ = std::min(caretIndex_, int32_t(text_.size()));
    visibleText_ = text_;
    if (scrolling_)
        Refit();
    UiPainter& painter = Manager().Painter();
    textHeight_ = painter.TextHeight(record_.Font);
    const int32_t width = painter.TextWidth(record_.Font, text);
    const UiRect& r = record_.Rect;
    const int32_t cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
    // Both halves are rounded down, so a text 15 wide gets a rectangle of 14, from cx - 7 to cx +
    // 7.
    textRect_ = {cx - width / 2, cy - textHeight_ / 2, cx + width / 2, cy + textHeight_ / 2};
}

// Ends the editing without running the handler, and does so even with keepFocus_ set; LoseFocus
// differs in both.
void Edit::Clear() {
    text_.clear();
    state_ = 0;
    blinkStamp_ = 0;
    caretIndex_ = 0;
    LetGoOfFocus();
    editing_ = false;
    replaceAll_ = false;
    // The scrolling window would otherwise still show the old text.
    visibleText_.clear();
    firstVisible_ = 0;
}

// Puts the caret behind the given text, which may be a cut copy of text_. With left 100, a text 40
// wide and Value3 4, x becomes 144. A caret image with a known size is centred by its own height
// in place of the text height.
void Edit::PlaceCaret(int32_t textHeight, const std::string& text) {
    const UiRect& r = record_.Rect;
    UiPainter& painter = Manager().Painter();
    int32_t y = r.top + r.Height() / 2 - textHeight / 2;
    const int32_t w = text.empty() ? 0 : painter.TextWidth(record_.Font, text);
    UiImageSize caret;
    if (!record_.Image2.empty() && painter.ImageSize(record_.Image2, 1, caret))
        y = r.top + r.Height() / 2 - caret.frameHeight / 2;
    // The rectangle has no width or height; Draw adds the size of the caret image to its left and
    // top.
    caret_ = {r.left + w + record_.Value3, y, r.left + w + record_.Value3, y};
    caretIndex_ = int32_t(text.size());
    if (scrolling_) {
        // The window shows the end of the text, where the caret stands.
        firstVisible_ = 0;
        MoveWindowUpToCaret();
        Refit();
        CaretFromVisible();
    }
}

// The loop stops at the caret at the latest, so it ends even in a box too narrow for one
// character. With characters 10 wide, Value3 0 and a box of 45, a caret at 7 moves the window's
// start from 0 to 3, as four characters fit.
void Edit::MoveWindowUpToCaret() {
    while (firstVisible_ < caretIndex_ &&
           !Fits(text_.substr(size_t(firstVisible_), size_t(caretIndex_ - firstVisible_))))
        ++firstVisible_;
}

// Either way the window starts again at the first byte. When the mode goes on, a caret beyond what
// fits there is pulled back to the window's end.
void Edit::SetScrolling(bool on) {
    scrolling_ = on;
    firstVisible_ = 0;
    visibleText_ = text_;
    if (scrolling_) {
        Refit();
        CaretFromVisible();
    }
}

bool Edit::Fits(const std::string& text) const {
    // The comparison is strict: 96 of text and a Value3 of 4 do not fit a box 100 wide.
    return Manager().Painter().TextWidth(record_.Font, text) + record_.Value3 < record_.Rect.Width();
}

void Edit::Refit() {
    // The text may have become shorter than the window's start, and substr throws for a start
    // beyond the end.
    firstVisible_ = std::clamp(firstVisible_, 0, int32_t(text_.size()));
    visibleText_ = text_.substr(size_t(firstVisible_));
    while (!visibleText_.empty() && !Fits(visibleText_))
        visibleText_.pop_back();
}

// Refit must have run before, because the length of visibleText_ is the upper bound here. A window
// moved from 0 to 8 takes a caret at 5 along to 8.
void Edit::CaretFromVisible() {
    caretIndex_ = std::clamp(caretIndex_, firstVisible_, firstVisible_ + int32_t(visibleText_.size()));
    const std::string before = visibleText_.substr(0, size_t(caretIndex_ - firstVisible_));
    caret_.left = record_.Rect.left + Manager().Painter().TextWidth(record_.Font, before) + record_.Value3;
    caret_.right = caret_.left;
}

// The branches change just the text, the caret index and the window's start; the two calls at the
// end bring the visible text and the caret's x back in line with them.
void Edit::ScrollingKeyStep(uint32_t code, bool isChar, const std::string& character) {
    constexpr int32_t kStep = 8;
    const int32_t length = int32_t(text_.size());
    auto clearReplaceAll = [&] {
        if (replaceAll_) {
            text_.clear();
            caretIndex_ = firstVisible_ = 0;
            replaceAll_ = false;
        }
    };
    if (!isChar && code == kUiKeyLeft) {
        replaceAll_ = false;
        // At the window's left edge the key moves the window and not the caret: a start and caret
        // of 10 give a start of 2, with the caret still at 10 if the box shows that far.
        if (caretIndex_ > firstVisible_)
            --caretIndex_;
        else if (firstVisible_ > 0)
            firstVisible_ = std::max(0, firstVisible_ - kStep);
    } else if (!isChar && code == kUiKeyRight) {
        replaceAll_ = false;
        // At the window's right end the window jumps 8 bytes if text remains there. Otherwise it
        // moves on by the bytes behind the caret: length 12, start 5 and caret 10 give a start of
        // 7.
        if (caretIndex_ < firstVisible_ + int32_t(visibleText_.size()))
            ++caretIndex_;
        else if (firstVisible_ + kStep < length)
            firstVisible_ += kStep;
        else
            firstVisible_ = length - caretIndex_ + firstVisible_;
    } else if (!isChar && code == kUiKeyDelete) {
        // After a pending replace the text is empty, so the erase is skipped and Delete has
        // removed the whole text.
        clearReplaceAll();
        if (caretIndex_ < int32_t(text_.size()))
            text_.erase(size_t(caretIndex_), 1);
    } else if (isChar && code == kUiCharBackspace) {
        clearReplaceAll();
        if (caretIndex_ > 0) {
            const int32_t at = caretIndex_ - 1;
            text_.erase(size_t(at), 1);
            // The erased byte lay before the window if the caret stood at its left edge. Start and
            // caret of 10 both become 9, and the step back below then gives a start of 1.
            if (at < firstVisible_)
                --firstVisible_;
            caretIndex_ = at;
            // At the window's left edge the window moves back a step.
            if (caretIndex_ <= firstVisible_ && caretIndex_ > 0)
                firstVisible_ = std::max(0, firstVisible_ - kStep);
        }
    } else if (!character.empty()) {
        // Measured before a pending replace empties the text. A "no" caused by the old text does
        // no harm, since MoveWindowUpToCaret measures the new text itself.
        const bool fits = Fits(visibleText_ + character);
        if (replaceAll_)
            clearReplaceAll();
        // After a replace the text is empty and one byte is within any limit above 0, so this
        // return leaves no half-made change.
        if (maxLength_ != 0 && text_.size() + character.size() > size_t(maxLength_))
            return;
        text_.insert(size_t(caretIndex_), character);
        caretIndex_ += int32_t(character.size());
        // A character that does not fit at the window's end pushes the
        // window on until the caret shows again.
        if (!fits)
            MoveWindowUpToCaret();
    }
    Refit();
    CaretFromVisible();
}

void Edit::TakeFocus() {
    state_ = 1;
    editing_ = true;
    replaceAll_ = true;
    std::string shown = text_;
    if (maxLength_ != 0 && shown.size() > size_t(maxLength_))
        shown.resize(size_t(maxLength_));
    PlaceCaret(textHeight_, shown);
    // Input that was waiting before the focus came must not count as the first typed character,
    // which would replace the text.
    Manager().ClearUiKeyInput();
}

void Edit::LoseFocus() {
    if (keepFocus_)
        return;
    state_ = 0;
    LetGoOfFocus();
    editing_ = false;
    replaceAll_ = false;
    blinkStamp_ = 0;
    // The edit has already ended its editing here, so a handler that asks IsEditing gets false.
    // The handler receives null, not this edit.
    if (!noFocusLossHandler_ && dialog_) {
        if (UiHandler handler = Manager().GetHandlerMap().Find(className_, record_.Handler))
            handler(nullptr);
    }
}

// The top byte of the pixel is its alpha: 0x00FFFFFF is transparent and no hit. The image is
// placed at its own frame size from the box's top left, and the point must also lie in the box.
bool Edit::FaceTakes(UiPoint point) {
    UiPainter& painter = Manager().Painter();
    UiImageSize size;
    if (record_.Image.empty() || !painter.ImageSize(record_.Image, 4, size))
        return false;
    const UiRect& r = record_.Rect;
    const UiRect placed{r.left, r.top, r.left + size.frameWidth, r.top + size.frameHeight};
    return (painter.ImagePixel(record_.Image, 4, state_, placed, point) >> 24) != 0 && r.Contains(point);
}

UifControl* Edit::HitTest(UiPoint point) {
    UiImageSize size;
    if (!visible_ || disabled_ || record_.Image.empty() ||
        !Manager().Painter().ImageSize(record_.Image, 4, size))
        return nullptr;
    const bool hit = FaceTakes(point);
    // HitAnswer is told of a miss as well, but not when the edit is hidden, disabled or without a
    // usable image.
    return HitAnswer(hit, point);
}

// Unlike HitTest this finds a disabled edit too, and it leaves HitAnswer out.
UifControl* Edit::HitTestQuiet(UiPoint point) {
    return visible_ && FaceTakes(point) ? this : nullptr;
}

bool Edit::UpdateInput(UiPoint point, bool held) {
    if (!visible_ || disabled_)
        return false;
    // A held button just notes the press; the focus is taken on release, and no key is read in
    // these frames.
    if (held) {
        NotePress(point, false);
        return true;
    }
    if (editing_) {
        // The click that took the focus has fired once; a focused edit
        // under a resting mouse does not fire again every frame.
        fire_ = false;
        KeyStep();
        return true;
    }
    const bool over = HitTest(point) != nullptr;
    NoteRelease(over);
    if (!over) {
        state_ = 0;
        return true;
    }
    if (record_.Keyword == "EditHI")
        state_ = 2;
    if (fire_) {
        state_ = 1;
        editing_ = true;
        replaceAll_ = true;
        // The old edit goes first because its LoseFocus may run a handler. One with keepFocus_
        // stays in editing, yet the manager's focus still passes to this edit.
        if (Edit* focused = Manager().FocusedEdit(); focused && focused != this)
            focused->LoseFocus();
        Manager().SetFocusedEdit(this);
        // A fixed height serves until Draw measures the font: a box at top 100 and 30 high puts
        // the caret's y at 107 when no caret image decides it.
        textHeight_ = 16;
        PlaceCaret(16, text_);
        Manager().ClearUiKeyInput();
    }
    return true;
}

int32_t Edit::CharLengthAt(size_t i) const {
    // A lead byte in the last place counts as one byte, since its partner is missing.
    return i + 1 < text_.size() && IsLeadByte(text_[i]) ? 2 : 1;
}

// Walks from the start of the text, because in a double-byte code page a byte alone does not tell
// whether it ends a pair. At caret 0 the result is 0.
int32_t Edit::PreviousCharLength() const {
    int32_t length = 0;
    for (size_t i = 0; i < size_t(caretIndex_);) {
        length = CharLengthAt(i);
        i += size_t(length);
    }
    return length;
}

void Edit::RunHandler() {
    if (UiHandler handler = Manager().GetHandlerMap().Find(className_, record_.Handler))
        handler(nullptr);
}

void Edit::KeyStep() {
    DialogManager& manager = Manager();
    UiPainter& painter = manager.Painter();
    // The lowest bit keeps the time from being 0, which in blinkStamp_ means that no blink period
    // has begun.
    const uint32_t now = plat::Clock::Millis() | 1u;
    if (blinkStamp_ == 0)
        blinkStamp_ = now;
    if (now - blinkStamp_ > kBlinkMs) {
        caretVisible_ = !caretVisible_;
        blinkStamp_ = 0;
    }
    // The text may have been replaced since the caret was placed.
    caretIndex_ = std::clamp(caretIndex_, 0, int32_t(text_.size()));
    // The low half is the key or character code and the high half its kind: 0x0000000100000041 is
    // the character "A".
    const uint64_t input = manager.GetUiKeyInput();
    const uint32_t code = uint32_t(input);
    const uint32_t second = uint32_t(input >> 32);
    const bool isChar = (second & 0xFFFF) == kUiKeyKindCharacter;
    const int32_t font = record_.Font;
    const UiRect& r = record_.Rect;
    auto clearReplaceAll = [&] {
        if (replaceAll_) {
            text_.clear();
            // The plain mode never derives x from the text, so emptying the text must also put x
            // back to the start.
            caret_.left = caret_.right = r.left + record_.Value3;
            caretIndex_ = 0;
            replaceAll_ = false;
        }
    };

    // Enter takes the plain path below in both modes.
    if (scrolling_ && !(isChar && code == kUiKeyEnter)) {
        std::string character;
        // A control character such as a tab leaves this empty and is dropped by the next test;
        // backspace passes that test by its code.
        if (isChar && code >= 0x20 && code != 0x7F && code <= 0xFF && !(second & kUiKeyDoubleByte))
            character += char(code);
        if (isChar && code != kUiCharBackspace && character.empty())
            return; // double-byte characters are not typed in this mode
        if (!isChar && code != kUiKeyLeft && code != kUiKeyRight && code != kUiKeyDelete)
            return;
        ScrollingKeyStep(code, isChar, character);
        return;
    }

    if (!isChar && code == kUiKeyLeft) {
        replaceAll_ = false;
        if (caretIndex_ > 0) {
            const int32_t n = PreviousCharLength();
            // The width is read with the old index, so x has to change before the index does.
            caret_.left -= painter.TextWidth(font, text_.substr(size_t(caretIndex_ - n), size_t(n)));
            caretIndex_ -= n;
        }
    } else if (!isChar && code == kUiKeyRight) {
        replaceAll_ = false;
        if (caretIndex_ < int32_t(text_.size())) {
            const int32_t n = CharLengthAt(size_t(caretIndex_));
            caret_.left += painter.TextWidth(font, text_.substr(size_t(caretIndex_), size_t(n)));
            caretIndex_ += n;
        }
    } else if (!isChar && code == kUiKeyDelete) {
        clearReplaceAll();
        if (caretIndex_ < int32_t(text_.size()))
            text_.erase(size_t(caretIndex_), size_t(CharLengthAt(size_t(caretIndex_))));
    } else if (isChar && code == kUiCharBackspace) {
        clearReplaceAll();
        if (!text_.empty() && caretIndex_ > 0) {
            const int32_t n = PreviousCharLength();
            // The character must be measured before it is erased.
            caret_.left -= painter.TextWidth(font, text_.substr(size_t(caretIndex_ - n), size_t(n)));
            text_.erase(size_t(caretIndex_ - n), size_t(n));
            caretIndex_ -= n;
        }
    } else if (isChar && code == kUiKeyEnter) {
        // The editing ends before the handler runs, so a handler that gives the focus back is not
        // overruled afterwards.
        state_ = 0;
        blinkStamp_ = 0;
        editing_ = false;
        replaceAll_ = false;
        LetGoOfFocus();
        enterHandlerRunning_ = true;
        RunHandler();
        enterHandlerRunning_ = false;
        // If the handler has left the dialog inactive, the input is marked as consumed and the
        // step ends.
        if (dialog_ && !dialog_->IsActive()) {
            manager.SetUiInputConsumed();
            return;
        }
    } else if (isChar && code >= 0x20 && code != 0x7F) {
        std::string character;
        // The code 0x8140 becomes the bytes 0x81 and 0x40. A code above 0xFF without the flag adds
        // nothing and is ignored.
        if (second & kUiKeyDoubleByte) {
            character += char((code >> 8) & 0xFF);
            character += char(code & 0xFF);
        } else if (code <= 0xFF) {
            character += char(code);
        }
        if (!character.empty()) {
            const std::string measured = text_;
            bool taken = false;
            // The first character after the focus is not measured against the box. Later ones are:
            // 90 of text, 8 of character and a Value3 of 4 are refused by a box 100 wide.
            if (replaceAll_) {
                clearReplaceAll();
                taken = true;
            } else {
                taken =
                    painter.TextWidth(font, measured) + painter.TextWidth(font, character) + record_.Value3 <
                    r.Width();
            }
            if (taken && maxLength_ != 0 && text_.size() + character.size() > size_t(maxLength_))
                taken = false;
            if (taken) {
                text_.insert(size_t(caretIndex_), character);
                caret_.left += painter.TextWidth(font, character);
                caretIndex_ += int32_t(character.size());
            }
        }
    }
    caret_.right = caret_.left;
}

void Edit::Draw(int32_t layer) {
    if (!visible_ || !dialog_)
        return;
    layer = LayerFor(layer);
    UiPainter& painter = Manager().Painter();
    painter.DrawImageFrame(layer, record_.Image, 4, state_, record_.Rect, colour_);
    UiImageSize caret;
    if (editing_ && caretVisible_ && !record_.Image2.empty() && painter.ImageSize(record_.Image2, 1, caret))
        painter.DrawImageFrame(
            layer, record_.Image2, 1, 0,
            {caret_.left, caret_.top, caret_.left + caret.frameWidth, caret_.top + caret.frameHeight},
            colour_);
    textHeight_ = painter.TextHeight(record_.Font);
    // The colour comes from the layout and the alpha from colour_: 0xFF102030 under an alpha of
    // 0x80 gives 0x80102030.
    uint32_t colour = ((editing_ ? record_.Colour2 : record_.Colour1) & 0xFFFFFF) | (colour_ & 0xFF000000);
    std::string shown = scrolling_ ? visibleText_ : text_;
    // SetMaxLength does not cut a text already stored, so the limit is applied again for display.
    if (!scrolling_ && maxLength_ != 0 && shown.size() > size_t(maxLength_))
        shown.resize(size_t(maxLength_));
    const UiRect& r = record_.Rect;
    const int32_t x = r.left + record_.Value3;
    const int32_t y = r.top + record_.Value4 + r.Height() / 2 - textHeight_ / 2;
    if (replaceAll_) {
        painter.FillRect(layer,
                         {x, y, x + painter.TextWidth(record_.Font, shown),
                          r.top + record_.Value4 + r.Height() / 2 + textHeight_ / 2},
                         painter.FontColour(highlight_));
        // On the highlight the text turns black but keeps its alpha.
        colour &= 0xFF000000;
    }
    painter.DrawText(layer, record_.Font, {x, y}, colour, shown);
}
