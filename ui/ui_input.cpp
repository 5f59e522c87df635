/*
 * Sorts platform events into the two places the interface reads: mouse events go to MouseInput
 * with their position and flags, keys and characters to the DialogManager. An event that is not
 * recorded answers false, so the caller can tell it was not taken.
 */
#include "ui/ui_input.h"

#include "data/code_page.h"
#include "ui/widgets/edit.h"

namespace {

// Callers build these flags before recording the event, so the button bits come from the mouse
// state as it stood until then.
uint32_t KeyFlagsOf(const plat::InputEvent& event, const MouseInput& mouse) {
    uint32_t flags = 0;
    if (mouse.IsLeftButtonDown())
        flags |= 0x01;
    if (mouse.IsRightButtonDown())
        flags |= 0x02;
    if (event.modifiers & plat::kShift)
        flags |= MouseInput::kShiftFlag;
    if (event.modifiers & plat::kCtrl)
        flags |= MouseInput::kControlFlag;
    return flags;
}

} // namespace

std::optional<uint8_t> InterfaceByteOf(uint32_t c) {
    return CodePageByte(c);
}

bool RecordUiInput(const plat::InputEvent& event, DialogManager& manager, MouseInput& mouse,
                   const UiRect& screen) {
    using Type = plat::InputEvent::Type;
    const UiPoint at{event.x, event.y};
    switch (event.type) {
    case Type::MouseMove:
        mouse.RecordMove(at, KeyFlagsOf(event, mouse));
        return true;
    case Type::MouseDown:
    case Type::MouseUp: {
        // Button 1 is the left and 3 the right; other buttons are not taken.
        if (event.button != 1 && event.button != 3)
            return false;
        const auto button = event.button == 1 ? MouseInput::Button::Left : MouseInput::Button::Right;
        // Only a left press with a count of exactly 2 is a double click; a third quick press is an
        // ordinary press again.
        if (event.type == Type::MouseDown && button == MouseInput::Button::Left && event.clicks == 2)
            mouse.RecordDoubleClick(at, KeyFlagsOf(event, mouse), screen);
        else if (event.type == Type::MouseDown)
            mouse.RecordPress(button, at, KeyFlagsOf(event, mouse), screen);
        else
            mouse.RecordRelease(button, at, KeyFlagsOf(event, mouse), screen);
        return true;
    }
    case Type::Wheel:
        // One step of the wheel is 120 units.
        mouse.RecordWheel(event.wheel * 120);
        return true;
    case Type::KeyDown:
        switch (event.key) {
        case plat::vk::kLeft:
        case plat::vk::kRight:
        case plat::vk::kDelete:
            manager.SetUiKeyInput(uint32_t(event.key), kUiKeyKindKey);
            return true;
        case plat::vk::kReturn:
        case plat::vk::kBack:
        case plat::vk::kEscape:
            // Characters of their own, as typed characters are.
            manager.SetUiKeyInput(uint32_t(event.key), kUiKeyKindCharacter);
            return true;
        default:
            return false;
        }
    case Type::Text:
        // Codes below 0x20 are refused: return, backspace and escape are already recorded from
        // KeyDown and must not arrive twice.
        if (const std::optional<uint8_t> byte = InterfaceByteOf(event.text); byte && *byte >= 0x20) {
            manager.SetUiKeyInput(*byte, kUiKeyKindCharacter);
            return true;
        }
        return false;
    default:
        return false;
    }
}
