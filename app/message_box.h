// The message box every screen uses: one text, an Okay and a Cancel button
// (widgets 2 and 3 of "MessageBox_Dlg.uif") and an answer that callers poll
// or receive once through a callback. A box opens as a notice with Okay
// alone; a caller that asks a question shows Cancel (ShowMessageBoxButton3).
// Messages shown while the box is open are added to it, one per line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class HandlerRegistry;
class UifControl;

inline constexpr int32_t kMessageBoxUnanswered = 0;
inline constexpr int32_t kMessageBoxOkay = 1;
inline constexpr int32_t kMessageBoxCancel = 2;

// Called once, on the next answer of the box it was set for.
using MessageBoxCallback = std::function<void()>;

// Opens the box with the text, or adds the text as a new line to the open
// box. With closeOnAnswer the box closes itself when it is answered.
void ShowMessageBox(const std::string& text, bool closeOnAnswer);
// 0 while open or unanswered, 1 after Okay, 2 after Cancel.
int32_t GetMessageBoxResult();
// Sets the callback for the box about to open (or the open one). A callback
// left over from a box that closed without an answer never runs.
void SetMessageBoxCallback(MessageBoxCallback callback);
void ShowMessageBoxButton2(bool show);
void ShowMessageBoxButton3(bool show);
// The box stays open on its answer (a question whose callback closes it).
void KeepMessageBoxOpen();
void SetMessageBoxCloseOnAnswer(bool close);
// Replaces the text the box opens with.
void SetMessageBoxText(const std::string& text);
// Escape: closes an open, shown box without an answer and drops its
// callback. True when a box was closed.
bool CloseMessageBoxWithoutAnswer();
// The text of the open box; none when no box is open.
std::optional<std::string> OpenMessageBoxText();

class MessageBox_Dlg {
public:
    // The box opened: no answer yet, the text in widget 1, the buttons'
    // captions from the texts of the window, Cancel hidden.
    static void Init(UifControl* control);
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);
    // The layout's "Cancel": a press of the button answers Cancel; the
    // Escape key (no widget) closes the box without an answer.
    static void CancelOrEscape(UifControl* control);
};

// Binds the box's handlers by their layout names.
void RegisterMessageBoxHandlers(HandlerRegistry& registry);
