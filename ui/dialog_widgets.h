// Small steps on a dialog's widget by its number that the screens share: a
// text widget's text, a button's caption, a button checked or read. Each
// does nothing (or answers false) without the dialog or a widget of that
// kind at the number.
#pragma once

#include <cstdint>
#include <string>

class Button;
class Dialog;

// The button at the number; null without the dialog or a button there.
Button* ButtonOf(Dialog* dialog, int32_t widget);

void SetTextWidget(Dialog* dialog, int32_t widget, const std::string& text);
void SetButtonCaption(Dialog* dialog, int32_t widget, const std::string& text);
// The caption of a button, else the text of a text widget.
void SetCaptionOrText(Dialog* dialog, int32_t widget, const std::string& text);
void SetButtonChecked(Dialog* dialog, int32_t widget, bool on);
// Checks the button without running its handler.
void CheckQuiet(Dialog* dialog, int32_t widget);
bool IsChecked(Dialog* dialog, int32_t widget);
