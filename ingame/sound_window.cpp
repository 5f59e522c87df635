/*
 * Runs the sound dialog on three working copies: opening it loads them from the shown game and
 * sets the boxes, each box handler re-reads its own box into its copy, and Okay writes all three
 * back together. The dialog is looked up by layout name at each use, so a box handler that finds
 * none changes nothing.
 */
#include "ingame/sound_window.h"

#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "gameloop/game.h"
#include "ingame/additional_options.h"
#include "ui/dialog_manager.h"
#include "ui/dialog_widgets.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "view/interface_state.h"
#include "view/sound_system.h"
#include "world/data_text.h"

namespace {

constexpr const char* kSoundWindowLayout = "UIF_Sound.uif";
constexpr int32_t kMusic = 1, kVehicles = 2, kAmbient = 3;
constexpr int32_t kFirstLabel = 4;
constexpr int32_t kSoundWindowOkayButton = 7, kCancelButton = 8, kTitle = 9;
// Rows of the captions beyond the three labels.
constexpr int32_t kRowTitle = 3, kRowOkay = 4, kRowCancel = 5;

Dialog* TheSoundWindow() {
    return DialogManager::Program().FindDialog(kSoundWindowLayout);
}

// Reads the box's state instead of flipping the copy, so the two can't drift apart. If the dialog
// or button is missing, the copy keeps its value.
void Copy(int32_t n, uint8_t& into) {
    Dialog* dialog = TheSoundWindow();
    if (auto* button = dialog ? dialog->GetControlAs<Button>(n) : nullptr)
        into = button->IsChecked() ? 1 : 0;
}

void SetSoundCaption(Dialog* dialog, int32_t n, int32_t row) {
    // An empty text leaves the caption as it stands.
    if (const std::string text = GetSoundText(row); !text.empty())
        SetCaptionOrText(dialog, n, text);
}

} // namespace

std::string GetSoundText(int32_t row) {
    return ScreenText<UIF_SoundTable>(row);
}

void UIF_Sound::ShowSoundSwitches(UifControl*) {
    Dialog* dialog = PlaceInGameWindow(kSoundWindowLayout);
    if (!dialog)
        return;
    // With no game shown, the copies keep what they held, 1 each in a new window.
    if (Game* game = InGameGame()) {
        const InterfaceState& switches = InterfaceStateOf(game->GetWorld());
        working_.music = switches.MusicOn() ? 1 : 0;
        working_.vehicles = switches.VehicleEffectsOn() ? 1 : 0;
        working_.ambient = switches.AmbientEffectsOn() ? 1 : 0;
    }
    for (auto [n, on] : {std::pair{kMusic, working_.music}, std::pair{kVehicles, working_.vehicles},
                         std::pair{kAmbient, working_.ambient}}) {
        if (auto* button = dialog->GetControlAs<Button>(n))
            button->SetChecked(on != 0);
    }
    // Label ids and text rows run in step: control 4 takes row 0, control 6 row 2.
    for (int32_t i = 0; i < 3; ++i)
        SetSoundCaption(dialog, kFirstLabel + i, i);
    SetSoundCaption(dialog, kTitle, kRowTitle);
    SetSoundCaption(dialog, kSoundWindowOkayButton, kRowOkay);
    SetSoundCaption(dialog, kCancelButton, kRowCancel);
}

void UIF_Sound::TakeMusicBox(UifControl*) {
    Copy(kMusic, working_.music);
}

void UIF_Sound::TakeVehicleSoundBox(UifControl*) {
    Copy(kVehicles, working_.vehicles);
}

void UIF_Sound::TakeAmbientSoundBox(UifControl*) {
    Copy(kAmbient, working_.ambient);
}

void UIF_Sound::StoreSwitchesAndClose(UifControl*) {
    if (Game* game = InGameGame()) {
        // Ambient comes before vehicles here, unlike in Switches. The fields share one type, so a
        // swap would still compile.
        InterfaceStateOf(game->GetWorld())
            .SetSoundSwitches(working_.music, working_.ambient, working_.vehicles);
        EnableMusic(working_.music);
    }
    CloseWindowAndOptionsMenu(*this);
}

void UIF_Sound::CloseUnchanged(UifControl*) {
    CloseWindowAndOptionsMenu(*this);
}
