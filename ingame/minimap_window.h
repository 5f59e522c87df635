// The minimap's window in its two sizes ("MiniMap_S_Dlg.uif" with the
// 256 image, "MiniMap_L_Dlg.uif" with the 512 one): the map drawn as a
// diamond like the main view, the main view's outline over it; a click on
// it centres the main view there, a long press drags the window.
#pragma once

#include "ui/ui_types.h"

#include <cstdint>

class Dialog;
class HandlerRegistry;
class UifControl;

void OpenMiniMapDialog();
void CloseMiniMapDialog();
void ToggleMiniMapDialog();
// Flips the size; an open minimap window is reopened in the other size,
// keeping its centre.
void SwitchMiniMapSize();
bool IsMiniMapDialogOpen();
// Once per frame: the queued minimap repaint, the window opened or closed
// as a started or loaded game's interface state says (once no front-end
// screen is on top), and the window's mouse.
void StepMiniMapWindow();
// Installs the hook through which a started or loaded game asks for that.
void InstallMiniMapWindow();
// The game screen closes: the window goes, and so does a request not yet
// followed.
void LeaveMiniMapWindow();
// The game goes under the front end: the window closes and the interface
// state keeps it open or closed and where it was, for a save. The game
// started or loaded next opens it from its own state.
void HideMiniMapWindow();

// The open minimap window, in either size: made when the window opens, gone
// when it closes. It is a dialog beside the bars, not a screen of the
// in-game stack: the in-game screens' state keeps it, so that the checks of
// the top screen see the windows below it as before. It owns the press on its picture.
class MiniMap_S_Dlg {
public:
    // "Init": hooks the picture's drawing and the frame handler to the
    // dialog and paints a minimap not painted yet.
    void HookUpPicture(UifControl* control);
    // "Close": closes this window, whichever size is open, and the next
    // opening shows the small one.
    void CloseAndOpenSmallNextTime(UifControl* control);
    // The layouts' map origin, scroll, toggle and zoom buttons do nothing.
    void IgnoreUnusedButton(UifControl*) {}
    // Once per frame: a click on the picture centres the view there, a
    // press held longer drags the window (the cursor held so that the
    // window stays on the screen); with Tab held the pointer centres it.
    void FollowMouse();
    // While the window is the active dialog: once no press is under way,
    // another open window becomes active again, so that the minimap never
    // keeps the keyboard from it.
    void HandActivationOn();
    // Ends the press or drag under way and frees the cursor.
    void EndPress();

private:
    void ConfineCursorForDrag(Dialog* dialog, UiPoint grab);

    uint32_t pressStart_ = 0;
    bool dragging_ = false;
    UiPoint anchor_{-1, -1};
    // Whether a drag holds the cursor in its rectangle.
    bool cursorConfined_ = false;
};

// The open minimap window; null while it is closed.
MiniMap_S_Dlg* ShownMiniMapWindow();

// The layouts' handlers of both sizes.
void RegisterMiniMapHandlers(HandlerRegistry& registry);

// The main view's centre goes to the tile under a point of the minimap
// window's picture; false when the window is closed or the point is off
// the map.
bool CentreViewAtMiniMapPoint(int32_t x, int32_t y);
