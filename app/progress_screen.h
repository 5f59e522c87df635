// The progress screen "ProcessDlg.uif": a text (widget 1) and a bar
// (widget 2, 0 to 100) drawn at once, outside the normal frame, while a
// long operation such as loading or saving a game runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class HandlerRegistry;
class UifControl;

// The text shown over the bar; an empty one leaves widget 1 as it is.
void SetProgressText(const std::string& text);
const std::string& GetProgressText();
// Shows the screen at the percent (values above 100 leave the bar as it
// is) and draws one progress frame at once; the progress callback of
// loading and saving.
bool ShowProgress(int32_t percent);

// Loads and opens the screen with the text; false when its layout is
// missing (the operation then runs without it).
bool OpenProgressScreen(const std::string& text);
// Closes the screen and empties the text.
void CloseProgressScreen();

// What draws a progress frame: the program's window and engine. It is
// handed whether this is the first frame since the screen opened. Input
// that arrives meanwhile is dropped before it is called.
using ProgressFrameDrawer = std::function<void(bool firstFrame)>;
void SetProgressFrameDrawer(ProgressFrameDrawer drawer);

class ProcessDlg {
public:
    // The screen opened: its first frame draws the whole screen; the text
    // is the screen's own until the operation sets one.
    static void Init(UifControl* control);
};

void RegisterProgressHandlers(HandlerRegistry& registry);
