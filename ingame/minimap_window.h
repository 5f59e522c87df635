// The minimap's window in its two sizes ("MiniMap_S_Dlg.uif" with the
// 256 image, "MiniMap_L_Dlg.uif" with the 512 one): the map drawn as a
// diamond like the main view, the main view's outline over it; a click on
// it centres the main view there, a long press drags the window.
#pragma once

#include <cstdint>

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

class MiniMap_S_Dlg {
public:
    static void Init(UifControl* control);
    static void SetNewMapOrigin(UifControl* control);
    static void Close(UifControl* control);
    // Bound by the layouts; they do nothing.
    static void Nothing(UifControl* control);
};

// The main view's centre goes to the tile under a point of the minimap
// window's picture; false when the window is closed or the point is off
// the map.
bool CentreViewAtMiniMapPoint(int32_t x, int32_t y);
