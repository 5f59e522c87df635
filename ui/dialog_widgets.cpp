/*
 * Looks up a dialog's widget by number and type, then applies one change or reads one state. The
 * null checks sit in the two lookup helpers, so callers can pass a missing dialog.
 */
#include "ui/dialog_widgets.h"

#include "ui/dialog.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"

Button* ButtonOf(Dialog* dialog, int32_t widget) {
    return dialog ? dialog->GetControlAs<Button>(widget) : nullptr;
}

namespace {

Text* TextOf(Dialog* dialog, int32_t widget) {
    return dialog ? dialog->GetControlAs<Text>(widget) : nullptr;
}

} // namespace

void SetTextWidget(Dialog* dialog, int32_t widget, const std::string& text) {
    if (Text* shown = TextOf(dialog, widget))
        shown->SetText(text);
}

void SetButtonCaption(Dialog* dialog, int32_t widget, const std::string& text) {
    if (Button* button = ButtonOf(dialog, widget))
        button->SetText(text);
}

// The text widget is tried only when no button is found at the number; with a null dialog both
// lookups fail and nothing happens.
void SetCaptionOrText(Dialog* dialog, int32_t widget, const std::string& text) {
    if (Button* button = ButtonOf(dialog, widget))
        button->SetText(text);
    else
        SetTextWidget(dialog, widget, text);
}

void SetButtonChecked(Dialog* dialog, int32_t widget, bool on) {
    if (Button* button = ButtonOf(dialog, widget))
        button->SetChecked(on);
}

void CheckQuiet(Dialog* dialog, int32_t widget) {
    if (Button* button = ButtonOf(dialog, widget))
        button->CheckQuiet();
}

bool IsChecked(Dialog* dialog, int32_t widget) {
    const Button* button = ButtonOf(dialog, widget);
    // A missing button reads the same as an unchecked one.
    return button && button->IsChecked();
}
