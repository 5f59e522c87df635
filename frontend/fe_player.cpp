/*
 * Edits a working copy of the player's settings and writes it back as a whole on Okay. Init takes
 * the copy and fills the dialog; the arrow handlers step the logo or colour number in it and
 * redraw the picture. Which numbers exist is decided by the data folder: a number is turned into a
 * file name prefix, and the folder is searched for a matching picture. Typed names stay in the
 * edit fields until Okay reads them.
 */
#include "frontend/fe_player.h"

#include "app/game_status.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "ingame/in_game_windows.h"
#include "platform/file_system.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/text.h"
#include "ui/widgets/user_view.h"
#include "world/data_text.h"
#include "world/game_settings.h"

#include <cstdio>
#include <vector>

namespace {

constexpr const char* kFePlayerLayout = "FE_Player";
constexpr int32_t kPlayerEdit = 3;
constexpr int32_t kCompanyEdit = 5;
constexpr int32_t kLogoView = 8;
constexpr int32_t kColourView = 9;

std::string PlayerScreenText(int32_t row) {
    return ScreenText<FE_PlayerTable>(row);
}

// The first file of the folder whose name begins with the prefix and ends
// in ".tga".
std::string FirstFile(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (!plat::ListFolder(folder, names))
        return {};
    // The length test comes before the suffix comparison, which would otherwise start at a
    // position before the name's beginning. Case counts, so a name ending in ".TGA" is passed
    // over.
    for (const std::string& name : names)
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0)
            return folder + "/" + name;
    return {};
}

// Zero padding keeps the fields at fixed widths: logo 7 with frame 91 and colour 0 gives
// "007_0_91_00_". The callers' range checks keep the numbers within those widths.
std::string Prefix(int32_t number, int32_t frame, int32_t colour) {
    char text[32];
    std::snprintf(text, sizeof text, "%03d_0_%02d_%02d_", number, frame, colour);
    return text;
}

Dialog* PlayerDialog() {
    return DialogManager::Program().FindDialog(kFePlayerLayout);
}

// Shows the picture in the view at its own size (shrunk to fit), or
// nothing when it cannot be drawn. The interface fetches it by its path in
// the data folder.
void ShowPicture(int32_t view, const std::string& file) {
    Dialog* dialog = PlayerDialog();
    View* shown = dialog ? dialog->GetControlAs<View>(view) : nullptr;
    if (!shown)
        return;
    const std::string root = InstallPath() + "/";
    UiImageSize size;
    // The install path is cut off to get the path within the data folder. An empty file name fails
    // the first test, which also keeps substr from starting past its end, and so clears the view.
    if (file.compare(0, root.size(), root) != 0 ||
        !DialogManager::Program().Painter().ImageSize(file.substr(root.size()), 1, size)) {
        shown->ClearImage();
        return;
    }
    shown->SetImage(true, {0, 0, size.frameWidth, size.frameHeight}, file.substr(root.size()), 0);
}

} // namespace

// Numbers beyond three digits are refused, so NextLogo cannot step past 999.
std::string LogoImageFile(const std::string& dataFolder, int32_t logo) {
    if (logo < 0 || logo > 999)
        return {};
    return FirstFile(dataFolder + "/gfx/icons", Prefix(logo, 91, 0));
}

std::string ColourSampleFile(const std::string& dataFolder, int32_t colour) {
    if (colour < 0 || colour > 99)
        return {};
    return FirstFile(dataFolder + "/gfx/vehicles", Prefix(999, 0, colour));
}

// A stored colour 7 without a sample becomes 0; colour 0 is returned even if it has no sample
// itself.
int32_t AvailableVehicleColour(const std::string& dataFolder, int32_t colour) {
    return ColourSampleFile(dataFolder, colour).empty() ? 0 : colour;
}

// The defaults are written into the live settings and a reference to them is returned, so later
// changes to the settings show through it.
const PlayerSettings& NamedPlayerSettings() {
    PlayerSettings& player = GetUserSettings().player;
    if (player.Playername.empty())
        player.Playername = PlayerScreenText(5);
    if (player.CompanyName.empty())
        player.CompanyName = PlayerScreenText(6);
    return player;
}

// The names are filled in before Init copies the settings, so the edit fields do not open empty.
FE_Player::FE_Player() : LayoutScreen(kFePlayerLayout) {
    NamedPlayerSettings();
}

void FE_Player::ShowLogo() const {
    ShowPicture(kLogoView, LogoImageFile(InstallPath(), working_.Logo));
}

void FE_Player::ShowColour() const {
    ShowPicture(kColourView, ColourSampleFile(InstallPath(), working_.VehicleColor));
}

void FE_Player::ShowPlayerSettings(UifControl*) {
    working_ = GetUserSettings().player;
    Dialog* dialog = PlayerDialog();
    if (!dialog)
        return;
    // Each pair is a widget number and its text row; widget 1, for example, takes row 7.
    const std::pair<int32_t, int32_t> captions[] = {{2, 0}, {4, 1}, {6, 3}, {7, 4}, {1, 7}};
    for (const auto& [widget, row] : captions)
        if (Text* text = dialog->GetControlAs<Text>(widget))
            text->SetText(PlayerScreenText(row));
    // The fields take no more than the settings keep, so that what the
    // player types is what Okay keeps.
    for (const int32_t widget : {kPlayerEdit, kCompanyEdit})
        if (Edit* edit = dialog->GetControlAs<Edit>(widget))
            edit->SetMaxLength(int32_t(kMaxSettingsNameLength));
    if (Edit* edit = dialog->GetControlAs<Edit>(kPlayerEdit))
        edit->SetText(working_.Playername);
    if (Edit* edit = dialog->GetControlAs<Edit>(kCompanyEdit))
        edit->SetText(working_.CompanyName);
    ShowLogo();
    ShowColour();
}

void FE_Player::PreviousLogo(UifControl*) {
    if (working_.Logo > 0) {
        --working_.Logo;
        ShowLogo();
    }
}

// The next number must have a picture, so the first gap ends the choice: with logos 0 to 11, a
// step from 11 looks for "012_0_91_00_", finds nothing and changes nothing.
void FE_Player::NextLogo(UifControl*) {
    if (LogoImageFile(InstallPath(), working_.Logo + 1).empty())
        return;
    ++working_.Logo;
    ShowLogo();
}

void FE_Player::PreviousVehicleColour(UifControl*) {
    if (working_.VehicleColor > 0) {
        --working_.VehicleColor;
        ShowColour();
    }
}

// The colour moves on only when the next sample exists, but the view is redrawn either way.
void FE_Player::NextVehicleColour(UifControl*) {
    if (!ColourSampleFile(InstallPath(), working_.VehicleColor + 1).empty())
        ++working_.VehicleColor;
    ShowColour();
}

void FE_Player::KeepPlayerSettings(UifControl*) {
    // Without the dialog, the names copied at Init are kept. A name left blank is stored blank,
    // and NamedPlayerSettings replaces it with the default when next called.
    if (Dialog* dialog = PlayerDialog()) {
        if (Edit* edit = dialog->GetControlAs<Edit>(kPlayerEdit))
            working_.Playername = edit->GetText().substr(0, kMaxSettingsNameLength);
        if (Edit* edit = dialog->GetControlAs<Edit>(kCompanyEdit))
            working_.CompanyName = edit->GetText().substr(0, kMaxSettingsNameLength);
    }
    // This is stored as 0 whatever the settings held before; the colour chosen here is
    // VehicleColor.
    working_.Color = 0;
    // The whole structure is replaced, so a change made to the player settings elsewhere since
    // Init is overwritten.
    GetUserSettings().player = working_;
    ReturnToMainMenu(false);
}

// The working copy is simply dropped. Default names filled in by the constructor remain, since
// they went straight into the settings.
void FE_Player::ReturnWithoutKeeping(UifControl* control) {
    FrontEndCancel(control);
}

void RegisterPlayerHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {
        {"Init", &RunOnOpenWindow<FE_Player, &FE_Player::ShowPlayerSettings>},
        {"LogoLeft", &RunOnOpenWindow<FE_Player, &FE_Player::PreviousLogo>},
        {"LogoRight", &RunOnOpenWindow<FE_Player, &FE_Player::NextLogo>},
        {"VehicleColorLeft", &RunOnOpenWindow<FE_Player, &FE_Player::PreviousVehicleColour>},
        {"VehicleColorRight", &RunOnOpenWindow<FE_Player, &FE_Player::NextVehicleColour>},
        {"Okay", &RunOnOpenWindow<FE_Player, &FE_Player::KeepPlayerSettings>},
        {"Cancel", &RunOnOpenWindow<FE_Player, &FE_Player::ReturnWithoutKeeping>}};
    registry.RegisterTable(kFePlayerLayout, handlers);
}
