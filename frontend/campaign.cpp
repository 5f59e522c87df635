#include "frontend/campaign.h"

#include "app/message_box.h"
#include "app/progress_screen.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "economy/city.h"
#include "frontend/endless_game.h"
#include "frontend/front_end.h"
#include "gameloop/game.h"
#include "gameloop/game_rules.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/mission_dialogs.h"
#include "platform/file_system.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "view/interface_state.h"
#include "view/map_view_requests.h"
#include "world/data_text.h"
#include "world/game_settings.h"
#include "world/static_object_services.h"

#include <algorithm>
#include <cstdio>

CampaignChoices& CampaignChoice() {
    return ScreenStack::InGame().Kept<CampaignChoices>();
}

namespace {

constexpr const char* kMissionScreen = "FE_Campaign";
// Europe and Australia open every mission once the player has any
// progress there up to these rows.
constexpr int32_t kEuropeOpenUpTo = 7;
constexpr int32_t kAustraliaOpenUpTo = 13;
constexpr int32_t kEveryMission = 99;

// Whether a mission's own database file was read over the game's; kept by
// the in-game stack.
struct MissionDatabase {
    bool read = false;
};

bool& MissionDatabaseRead() {
    return ScreenStack::InGame().Kept<MissionDatabase>().read;
}

void OpenScreenDialog(const char* name) {
    DialogManager& manager = DialogManager::Program();
    if (!manager.FindDialog(std::string(name) + ".uif") && manager.LoadLayout(name))
        manager.OpenDialog(name);
}

// Shows the dialog of the front-end screen on top again (a start that
// failed hid it).
void ShowFrontEndDialogAgain() {
    const Screen* top = ScreenStack::InGame().Top();
    if (!top || top->name.find("FE_") == std::string::npos)
        return;
    if (Dialog* dialog = DialogManager::Program().FindDialog(top->name + ".uif"))
        dialog->Show();
}

// The start failed: the message, and the player back where they were (the
// mission screen, or the running game whose result window started it).
void RefuseStart(const std::string& text) {
    ShowMessageBox(text, true);
    const Screen* top = ScreenStack::InGame().Top();
    if (top && top->name.find("FE_") != std::string::npos)
        ShowFrontEndDialogAgain();
    else
        ShowControlBarAndPanel();
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// --- the region screen -------------------------------------------------------------

std::unique_ptr<Screen> FE_SelectCountryCampain::Next() {
    return std::make_unique<FE_Campaign>();
}

// --- the mission screen ------------------------------------------------------------

std::vector<int32_t> ListCampaignMissions(int32_t region, int32_t& progress) {
    if ((region == kRegionEurope && progress != -1 && progress <= kEuropeOpenUpTo) ||
        (region == kRegionAustralia && progress != -1 && progress <= kAustraliaOpenUpTo))
        progress = kEveryMission;
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < MissionControlTable::RowCount(); ++i) {
        if (progress != -1 && i > progress)
            continue;
        const MissionControlRow* row = MissionControlTable::Find(i);
        if (!row || row->RegionCode != region)
            continue;
        rows.push_back(i);
        if (progress == -1)
            break;
    }
    return rows;
}

bool FE_Campaign::Enter() {
    OpenScreenDialog(kMissionScreen);
    state = kRunning;
    return true;
}

void FE_Campaign::ListRegionMissions(UifControl*) {
    Dialog* dialog = DialogManager::Program().FindDialog(std::string(kMissionScreen) + ".uif");
    missionRows_.clear();
    if (!dialog)
        return;
    int32_t& progress = GetMissionProgress()[RegionCodeToIndex(uint32_t(CampaignChoice().region))];
    missionRows_ = ListCampaignMissions(CampaignChoice().region, progress);
    if (ListBox* list = dialog->GetControlAs<ListBox>(1)) {
        list->Clear();
        for (int32_t mission : missionRows_) {
            ListRowTexts row;
            row.text = MissionTitle(mission);
            list->AddRow(row);
        }
    }
    if (Text* text = dialog->GetControlAs<Text>(5))
        text->SetText(ScreenText<FE_CampaignTable>(0));
}

void FE_Campaign::StartSelectedMission(UifControl*) {
    Dialog* dialog = DialogManager::Program().FindDialog(std::string(kMissionScreen) + ".uif");
    const ListBox* list = dialog ? dialog->GetControlAs<ListBox>(1) : nullptr;
    const int32_t selected = list ? list->GetSelection() : -1;
    if (selected < 0 || size_t(selected) >= missionRows_.size())
        return;
    // Starting may close this screen: the mission is read before.
    const int32_t mission = missionRows_[size_t(selected)];
    StartCampaignMission(mission);
}

void FE_Campaign::ReturnToMenu(UifControl* control) {
    CloseFrontEndToMenu(control);
}

// --- the mission start ---------------------------------------------------------------

std::string FindMissionFile(const std::string& folder, int32_t mission, const std::string& extension) {
    if (mission < 0)
        return {};
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d", mission);
    std::vector<std::string> names;
    if (!plat::ListFolder(folder, names))
        return {};
    std::sort(names.begin(), names.end());
    const std::string start(prefix);
    for (const std::string& name : names) {
        if (name.size() < start.size() + extension.size() || name.compare(0, start.size(), start) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string path = folder + "/" + name;
        plat::PathInfo info;
        if (plat::GetPathInfo(path, info) && info.kind == plat::PathKind::File)
            return path;
    }
    return {};
}

bool LoadMissionDatabase(World& world) {
    const int32_t mission = MissionNumberOf(world);
    const std::string file =
        mission == kNoMission
            ? std::string()
            : FindMissionFile(InstallPath() + "/" + kMissionsFolderName, mission, kDatabaseExtension);
    // A mission plays in its campaign region (its vehicles and buildings);
    // a game without one plays in the region its saved set-up names.
    if (const int32_t region = MissionRegion(mission);
        (region == kRegionEurope || region == kRegionUsa || region == kRegionAustralia) &&
        uint32_t(region) != RulesOf(world).Region) {
        UiState rules = RulesOf(world);
        rules.Region = uint32_t(region);
        SetUpGameRules(rules, kRuleRegion);
    }
    if (file.empty()) {
        // No mission's rules: the shipped database, when a mission's were read.
        if (MissionDatabaseRead())
            LoggedRefusal(LoadGameTexts(InstallPath(), true));
        MissionDatabaseRead() = false;
        return false;
    }
    // The shipped database, then the mission's rules over it; rules that do
    // not read leave the shipped database in place.
    MissionDatabaseRead() = true;
    if (!LoggedRefusal(LoadGameTexts(InstallPath(), true)) ||
        !LoggedRefusal(LoadRegionTexts(InstallPath(), file, false))) {
        LoggedRefusal(LoadGameTexts(InstallPath(), true));
        MissionDatabaseRead() = false;
        return false;
    }
    return true;
}

bool StartCampaignMission(int32_t mission) {
    Game* game = InGameGame();
    const std::string save =
        FindMissionFile(InstallPath() + "/" + kMissionsFolderName, mission, kSaveExtension);
    if (save.empty() || !game) {
        RefuseStart(GetLoadSaveDlgText(3) + " " + MissionTitle(mission) + ".");
        return false;
    }
    const std::string name = FileName(save);
    OpenProgressScreen(GetLoadSaveDlgText(1) + " " + name + "...");
    HideFrontEndDialog();
    HideControlBarAndPanel();
    if (!LoadGame(*game, save, SaveProgress(&ShowProgress))) {
        CloseProgressScreen();
        RefuseStart(GetLoadSaveDlgText(3) + " " + name + ".");
        return false;
    }
    SetProgressText(std::string());
    CloseProgressScreen();
    ShowControlBarAndPanel();
    if (!LoadMissionDatabase(game->GetWorld())) {
        // The mission's rules are missing: it does not start (the loaded
        // world stays behind the front end), and the player is told so.
        RefuseStart(GetLoadSaveDlgText(3) + " " + name + ".");
        return false;
    }
    ReturnToMainMenu(true);
    DialogManager& manager = DialogManager::Program();
    manager.ClearUiKeyInput();
    manager.Mouse().ConsumeMouseEvents();
    RequestFullRedraw(game->GetWorld());
    // The mission's difficulty is chosen anew (its briefing asks for it),
    // and re-buying starts off.
    UiState rules = RulesOf(game->GetWorld());
    rules.MissionDifficulty = InterfaceState::kNoSetupValue;
    rules.ReBuy = 0;
    SetUpGameRules(rules, kRuleMissionDifficulty | kRuleReBuy);
    BeginCampaignMission();
    return true;
}

void BeginCampaignMission() {
    ScreenStack& stack = ScreenStack::InGame();
    if (stack.Empty())
        stack.PushScreen(std::make_unique<IdleScreen>());
    if (CurrentMissionNumber() == kNoMission ||
        RulesOf(InGameWorld()).MissionDifficulty != InterfaceState::kNoSetupValue)
        return;
    MapFlags().fromNewsList = 0;
    PushInGameWindow("UIF_MissionBriefing");
    ClearCityServiceFlags(InGameWorld());
    ApplyPlayerSettings();
    World& world = InGameWorld();
    // The mission's twenty years before a company may be bought count from
    // its first year.
    if (Game* game = InGameGame()) {
        UiState rules = RulesOf(world);
        rules.StartYear = game->Clock().GetCurrentYear();
        SetUpGameRules(rules, kRuleStartYear);
    }
    InitUiStateDefaults(world);
    RefreshControlBar(kRefreshAll);
}

void InstallCampaign(HandlerRegistry& registry) {
    const HandlerEntry missions[] = {
        {"Init", &RunOnOpenWindow<FE_Campaign, &FE_Campaign::ListRegionMissions>},
        {"Load", &RunOnOpenWindow<FE_Campaign, &FE_Campaign::StartSelectedMission>},
        {"Cancel", &RunOnOpenWindow<FE_Campaign, &FE_Campaign::ReturnToMenu>}};
    FE_SelectCountryCampain::Register(registry);
    registry.RegisterTable(kMissionScreen, missions);
    // The main menu's campaign entry opens the region screen.
    RegisterFrontEndScreen(FE_SelectCountryCampain::kLayout,
                           [] { return std::make_unique<FE_SelectCountryCampain>(); });
    MissionDialogHooks& hooks = GetMissionDialogHooks();
    hooks.startMission = StartCampaignMission;
    ProgramShellHooks().gameLoaded = [](Game& game) {
        LoadMissionDatabase(game.GetWorld());
        QueueDecidedMissionResult(game.GetWorld(), game.Goals());
    };
}
