/*
 * Loads, wraps and draws the static text of the layouts. Init takes the caption and, where the
 * record names a text file that can be read, its contents instead. Draw paints the optional image,
 * then chooses by the "\tc" mark between DrawPlain, which places paragraphs by the record's
 * alignment, and DrawFormatted, which gathers tokens into runs and draws them when a mark or the
 * end comes. For "TextHI", UpdateInput also sets state_ from the pointer, and Draw picks the image
 * frame and text colour by it.
 */
#include "ui/widgets/text.h"

#include "data/text_tables.h"
#include "engine/asset_log.h"
#include "platform/file.h"
#include "ui/dialog_manager.h"

#include <filesystem>
#include <vector>

bool IsSafeTextFileName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos)
        return false;
    for (char c : name) {
        // The cast lets bytes from 0x80 up pass: as a signed char they would be negative and count
        // as control characters.
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

void Text::Init(std::string className, std::string layoutName, Dialog* dialog) {
    Attach(std::move(className), std::move(layoutName), dialog);
    UiPainter& painter = Manager().Painter();
    if (!record_.Caption.empty()) {
        record_.Caption = ResolveTextId(record_.Caption);
        text_ = record_.Caption;
        textWidth_ = painter.TextWidth(record_.Font, record_.Caption);
        textHeight_ = painter.TextHeight(record_.Font);
    }
    if (!record_.Image2.empty()) {
        // The skin's text folder, joined rather than entered; the name is
        // from the layout file and may not leave it.
        const std::string& skin = Manager().GetUiSkinName();
        if (!IsSafeTextFileName(record_.Image2) || (!skin.empty() && !IsSafeTextFileName(skin))) {
            LogAssetProblem("text file \"%.80s\" of layout %s: not a name in the text folder",
                            record_.Image2.c_str(), layoutName_.c_str());
        } else {
            // Skin "blue" with the name "help.txt" gives "blue/txt/help.txt"; without a skin it is
            // "txt/help.txt".
            const std::string path = (skin.empty() ? std::string() : skin + "/") + "txt/" + record_.Image2;
            std::error_code error;
            const auto size = std::filesystem::file_size(path, error);
            std::string contents;
            // The size is checked before anything is read; if a step fails or the file is too
            // large, the caption stays. The text ends at the first zero byte, where there is one.
            if (!error && size <= kMaxTextFileSize && plat::ReadWholeFile(path, contents))
                text_ = contents.substr(0, contents.find('\0'));
        }
    }
    if (record_.Value2 != 0)
        lineHeight_ = record_.Value2;
}

bool Text::HasImage() const {
    UiImageSize size;
    return !record_.Image.empty() && Manager().Painter().ImageSize(record_.Image, 1, size);
}

UifControl* Text::HitTest(UiPoint point) {
    const bool inside = record_.Rect.Contains(point);
    // "TextHI" is tested on its whole rectangle. A shown text with a tooltip only feeds the
    // tooltip and takes no click; any other takes the point only when it has an image.
    if (IsHover()) {
        const bool hit = visible_ && !disabled_ && inside;
        return HitAnswer(hit, point);
    }
    if (toolTip_ && visible_) {
        toolTip_->UpdateHover(!Manager().Snapshot().leftHeld && inside, point);
        return nullptr;
    }
    return visible_ && !disabled_ && HasImage() && inside ? this : nullptr;
}

UifControl* Text::HitTestQuiet(UiPoint point) {
    if (!visible_ || !record_.Rect.Contains(point))
        return nullptr;
    return IsHover() || HasImage() ? this : nullptr;
}

bool Text::UpdateInput(UiPoint point, bool held) {
    if (!visible_ || disabled_)
        return false;
    if (held) {
        TellToolTip(false, point);
        wasPressed_ = true;
        // State 1 is the pressed face and 2, set below, the hovered one; leaving the rectangle
        // with the button held goes back to 0.
        if (IsHover())
            state_ = HitTest(point) ? 1 : 0;
        return true;
    }
    if (IsHover()) {
        const bool over = HitTest(point) != nullptr;
        state_ = over ? 2 : 0;
        NoteRelease(over);
    }
    return true;
}

void Text::Draw(int32_t layer) {
    if (!visible_ || !dialog_)
        return;
    layer = LayerFor(layer);
    UiPainter& painter = Manager().Painter();
    nothingDrawn_ = true;
    if (HasImage())
        painter.DrawImageFrame(layer, record_.Image, 1, state_, record_.Rect, colour_);
    textWidth_ = painter.TextWidth(record_.Font, text_);
    textHeight_ = painter.TextHeight(record_.Font);
    const uint32_t colours[] = {record_.Colour1, record_.Colour2, record_.Colour3, record_.Colour4};
    const uint32_t colour = (colours[state_ & 3] & 0xFFFFFF) | (colour_ & 0xFF000000);
    if (text_.find("\\tc") != std::string::npos)
        DrawFormatted(layer, colour);
    else
        DrawPlain(layer, colour);
}

void Text::DrawPlain(int32_t layer, uint32_t colour) {
    UiPainter& painter = Manager().Painter();
    const UiRect& r = record_.Rect;
    const int32_t font = record_.Font;
    const int32_t margin = record_.Value3;
    const int32_t align = record_.Value1;
    const int32_t advance = lineHeight_ != 0 ? lineHeight_ : painter.TextHeight(font);
    const int32_t space = painter.TextWidth(font, " ");
    const std::string& punctuation = Manager().GetUiPunctuation();
    int32_t x = r.left + margin;
    int32_t y = r.top + record_.Value4;
    std::string previous;
    UiPoint previousAt;
    bool drewChunk = false;
    // Texts come with line breaks or with their "\n" escapes; both break.
    const std::string text = WithLineBreaks(text_);

    // The outer loop takes one paragraph at a time, the inner one a chunk of it: all that remains
    // when it fits or wrapping is off, else one word. An empty paragraph draws nothing but still
    // moves y down a line.
    size_t p = 0;
    for (;;) {
        const size_t sepAt = text.find('\n', p);
        const bool last = sepAt == std::string::npos;
        const std::string paragraph = text.substr(p, last ? std::string::npos : sepAt - p);
        size_t o = 0;
        for (;;) {
            const int32_t whole = painter.TextWidth(font, paragraph);
            bool overflow = false;
            // The width is that of the whole paragraph. From left 100 to right 300 with margin 10,
            // one of 250 overflows, as 110 + 250 passes 300, and is split at its spaces; one of 60
            // stays whole, from 110 if left aligned, 170 if centred and 230 if right aligned.
            if (align == 0) {
                overflow = r.right <= x + whole;
            } else if (align == 1) {
                x = r.left + r.Width() / 2 - whole / 2;
                overflow = r.right <= x + whole;
            } else if (align == 2) {
                x = (r.right - margin) - whole;
                overflow = (r.right - margin) - r.left <= whole;
            }
            const size_t nextSpace = paragraph.find(' ', o);
            const bool lastChunk = !wrap_ || !overflow || nextSpace == std::string::npos;
            std::string chunk = paragraph.substr(o, lastChunk ? std::string::npos : nextSpace - o);
            const int32_t w = painter.TextWidth(font, chunk);
            if ((align == 0 || align == 1) && r.right <= x + w) {
                x = r.left + margin;
                y += advance;
            } else if (align == 2 && (r.right - margin) - r.left <= w) {
                x = (r.right - margin) - w;
                y += advance;
            }
            // A line that would start at or below the bottom ends the drawing; one that starts
            // above it is still drawn.
            if (y >= r.bottom)
                return;
            if (last && align == 1)
                x = r.left + r.Width() / 2 - w / 2;
            else if (last && align == 2)
                x = (r.right - margin) - w;
            // A character that may not begin a line joins the word before it.
            if (!chunk.empty() && drewChunk && punctuation.find(chunk[0]) != std::string::npos) {
                // The word is drawn again at its old place with the character added, which is why
                // the last chunk and its position are kept.
                previous += chunk[0];
                chunk.erase(0, 1);
                painter.DrawText(layer, font, previousAt, colour, previous);
            }
            if (!chunk.empty())
                painter.DrawText(layer, font, {x, y}, colour, chunk);
            drewChunk = true;
            previous = chunk;
            previousAt = {x, y};
            x += space + w;
            // The extra one is for the space. A paragraph ending in a space can leave o at its
            // size, which substr accepts and answers with an empty last chunk.
            o += chunk.size() + 1;
            if (lastChunk || o > paragraph.size())
                break;
        }
        if (last)
            return;
        x = r.left + margin;
        y += advance;
        p = sepAt + 1;
    }
}

void Text::DrawFormatted(int32_t layer, uint32_t colour) {
    UiPainter& painter = Manager().Painter();
    const UiRect& r = record_.Rect;
    int32_t x = r.left + record_.Value3;
    int32_t y = r.top + record_.Value4;
    int32_t fontOverride = -1;
    bool centrePending = false;
    bool centreWaiting = false;
    bool fontNext = false;
    std::string run;

    // Draws the gathered run in the current font and empties it. With lineFeeds set, the line
    // breaks in the run are removed and y goes down one line after it, however many there were.
    auto flush = [&](bool lineFeeds) {
        if (run.empty())
            return;
        const int32_t font = fontOverride >= 0 ? fontOverride : record_.Font;
        bool hadLineFeeds = false;
        if (lineFeeds && run.find('\n') != std::string::npos) {
            std::erase(run, '\n');
            hadLineFeeds = true;
        }
        if (centrePending) {
            // The space added after the last token would pull the centred run to the left.
            if (!run.empty() && run.back() == ' ')
                run.pop_back();
            x = (r.left + r.right) / 2 - painter.TextWidth(font, run) / 2;
            centrePending = false;
        }
        const int32_t height = painter.TextHeight(font);
        // A run with no part in the rectangle's height is left out and does not clear
        // nothingDrawn_.
        if (y + height >= r.top && y <= r.bottom) {
            painter.DrawText(layer, font, {x, y}, colour, run);
            nothingDrawn_ = false;
        }
        if (hadLineFeeds)
            y += height;
        run.clear();
    };

    size_t start = 0;
    while (start <= text_.size()) {
        size_t end = text_.find(' ', start);
        if (end == std::string::npos)
            end = text_.size();
        const std::string token = text_.substr(start, end - start);
        start = end + 1;
        if (fontNext) {
            fontNext = false;
            // The font is the token's last two characters, in decimal.
            const std::string digits = token.size() >= 2 ? token.substr(token.size() - 2) : token;
            int32_t value = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                ok = ok && c >= '0' && c <= '9';
                value = value * 10 + (c - '0');
            }
            // If those characters are not digits, the font stays as it was.
            if (ok)
                fontOverride = value;
            if (!centreWaiting)
                continue;
        }
        if (token.find("\\ft") != std::string::npos) {
            // The run so far belongs to the old font, so it is drawn before the new number is
            // read.
            flush(false);
            fontNext = true;
        } else if (token.find("\\tl") != std::string::npos) {
        } else if (token.find("\\tc") != std::string::npos) {
            flush(true);
            centreWaiting = true;
        } else if (token.find("\\tr") != std::string::npos) {
        } else {
            if (centreWaiting) {
                x = r.left;
                centrePending = true;
                centreWaiting = false;
            }
            run += token + " ";
        }
        if (end == text_.size())
            break;
    }
    // The last run has no mark after it that would draw it.
    flush(false);
}
