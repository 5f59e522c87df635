#include "frontend/fe_player.h"

#include "app/game_status.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "frontend/front_end.h"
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

// The working copies between Init and Okay.
PlayerSettings working;

std::string PlayerScreenText(int32_t row) {
    return ScreenText<FE_PlayerTable>(row);
}

// The first file of the folder whose name begins with the prefix and ends
// in ".tga".
std::string FirstFile(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (!plat::ListFolder(folder, names))
        return {};
    for (const std::string& name : names)
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0)
            return folder + "/" + name;
    return {};
}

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
    if (file.compare(0, root.size(), root) != 0 ||
        !DialogManager::Program().Painter().ImageSize(file.substr(root.size()), 1, size)) {
        shown->ClearImage();
        return;
    }
    shown->SetImage(true, {0, 0, size.frameWidth, size.frameHeight}, file.substr(root.size()), 0);
}

void ShowLogo() {
    ShowPicture(kLogoView, LogoImageFile(InstallPath(), working.Logo));
}

void ShowColour() {
    ShowPicture(kColourView, ColourSampleFile(InstallPath(), working.VehicleColor));
}

} // namespace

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

int32_t AvailableVehicleColour(const std::string& dataFolder, int32_t colour) {
    return ColourSampleFile(dataFolder, colour).empty() ? 0 : colour;
}

const PlayerSettings& NamedPlayerSettings() {
    PlayerSettings& player = GetUserSettings().player;
    if (player.Playername.empty())
        player.Playername = PlayerScreenText(5);
    if (player.CompanyName.empty())
        player.CompanyName = PlayerScreenText(6);
    return player;
}

FE_Player::FE_Player() {
    name = kFePlayerLayout;
    NamedPlayerSettings();
}

bool FE_Player::Enter() {
    DialogManager& manager = DialogManager::Program();
    if (manager.LoadLayout(kFePlayerLayout))
        manager.OpenDialog(kFePlayerLayout);
    return Screen::Enter();
}

void FE_Player::Init(UifControl*) {
    working = GetUserSettings().player;
    Dialog* dialog = PlayerDialog();
    if (!dialog)
        return;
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
        edit->SetText(working.Playername);
    if (Edit* edit = dialog->GetControlAs<Edit>(kCompanyEdit))
        edit->SetText(working.CompanyName);
    ShowLogo();
    ShowColour();
}

void FE_Player::LogoLeft(UifControl*) {
    if (working.Logo > 0) {
        --working.Logo;
        ShowLogo();
    }
}

void FE_Player::LogoRight(UifControl*) {
    if (LogoImageFile(InstallPath(), working.Logo + 1).empty())
        return;
    ++working.Logo;
    ShowLogo();
}

void FE_Player::VehicleColorLeft(UifControl*) {
    if (working.VehicleColor > 0) {
        --working.VehicleColor;
        ShowColour();
    }
}

void FE_Player::VehicleColorRight(UifControl*) {
    if (!ColourSampleFile(InstallPath(), working.VehicleColor + 1).empty())
        ++working.VehicleColor;
    ShowColour();
}

void FE_Player::Okay(UifControl*) {
    if (Dialog* dialog = PlayerDialog()) {
        if (Edit* edit = dialog->GetControlAs<Edit>(kPlayerEdit))
            working.Playername = edit->GetText().substr(0, kMaxSettingsNameLength);
        if (Edit* edit = dialog->GetControlAs<Edit>(kCompanyEdit))
            working.CompanyName = edit->GetText().substr(0, kMaxSettingsNameLength);
    }
    working.Color = 0;
    GetUserSettings().player = working;
    ReturnToMainMenu(false);
}

void FE_Player::Cancel(UifControl* control) {
    FrontEndCancel(control);
}

void RegisterPlayerHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {{"Init", &FE_Player::Init},
                                     {"LogoLeft", &FE_Player::LogoLeft},
                                     {"LogoRight", &FE_Player::LogoRight},
                                     {"VehicleColorLeft", &FE_Player::VehicleColorLeft},
                                     {"VehicleColorRight", &FE_Player::VehicleColorRight},
                                     {"Okay", &FE_Player::Okay},
                                     {"Cancel", &FE_Player::Cancel}};
    registry.RegisterTable(kFePlayerLayout, handlers);
}
