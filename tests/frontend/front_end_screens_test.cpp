// The main menu and the screens it opens, on the shipped layouts and texts:
// Continue and the last game, Exit's question, the load screen's load and
// delete against damaged and write-protected saves, the credits' paging and
// the options' sliders.
#include "../app/app_fixture.h"
#include "../shipped_data.h"
#include "../ui/ui_driver.h"
#include "app/game_status.h"
#include "app/in_game_hooks.h"
#include "app/message_box.h"
#include "app/progress_screen.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "data/generated/interface_tables.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "frontend/fe_credits.h"
#include "frontend/fe_load.h"
#include "frontend/fe_main.h"
#include "frontend/fe_options.h"
#include "frontend/fe_player.h"
#include "frontend/front_end.h"
#include "frontend/options_values.h"
#include "gameloop/game.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "ingame/construction_dialogs.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "ingame/player_construction_undo.h"
#include "platform/clock.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/spin_menu.h"
#include "view/sound_system.h"
#include "world/game_clock.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Stack = std::vector<std::string>;

Stack StackNames() {
    return ScreenStack::InGame().Names();
}

class FrontEndScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    void SetUp() override {
        RegisterMessageBoxHandlers(HandlerRegistry::Program());
        RegisterProgressHandlers(HandlerRegistry::Program());
        savedInstall_ = InstallPath();
        InstallPath() = home_.Path();
        ClearProgramQuit();
        StartGame(game_, 1);
        CreateGameClock(0);
        InstallInGameScreens();
        InstallFrontEnd();
        MapFlags().mainMenuPending = 0;
        ProgramInGameHooks().enter(game_);
        ScreenStack::InGame().PushScreen(std::make_unique<FE_Main>());
        Frame();
    }
    void TearDown() override {
        ProgramInGameHooks().leave(game_);
        InstallPath() = savedInstall_;
        ClearProgramQuit();
    }
    void Frame() {
        plat::Clock::Advance(16);
        DialogManager& manager = DialogManager::Program();
        manager.TakeInputSnapshot();
        manager.UpdateDialogs();
        ProgramInGameHooks().step(game_);
        dialogs_.mouse.ConsumeMouseEvents();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    static Dialog* Find(const char* layout) { return DialogManager::Program().FindDialog(layout); }
    // Runs the handler the layout names, as its widget would; a name the
    // program has no handler for fails the test.
    static void Press(const char* layout, const char* handler) {
        const UiHandler function = HandlerRegistry::Program().Find(layout, handler);
        ASSERT_NE(function, nullptr) << layout << "::" << handler;
        function(nullptr);
    }
    static std::string Save(const std::string& name, const std::string& bytes = "not a saved game") {
        const std::string path = SaveFolder() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The main menu's handler of the entry.
    static UiHandler MenuEntry(const char* entry) {
        return HandlerRegistry::Program().Find("FE_Main", entry);
    }
    // The open load screen; the callers have opened it.
    static FE_Load& LoadScreen() { return *ScreenStack::InGame().Find<FE_Load>(); }
    // Opens a screen of the menu through its entry.
    void Open(void (*entry)(UifControl*)) {
        entry(nullptr);
        Frames(2);
    }
    // Selects the load screen's row of the file title.
    static bool SelectSave(const std::string& title) {
        const std::vector<std::string>& games = LoadScreen().ListedGames();
        const auto found = std::find(games.begin(), games.end(), title);
        if (found == games.end())
            return false;
        Find("FE_Load")->GetControlAs<ListBox>(1)->SetSelection(int32_t(found - games.begin()));
        return true;
    }
    // The question whether to quit is shown, with Okay and Cancel; Cancel
    // answers it and the program goes on.
    void CancelTheQuitQuestion() {
        ASSERT_TRUE(OpenMessageBoxText().has_value());
        EXPECT_EQ(*OpenMessageBoxText(), MainMenuText(9));
        EXPECT_TRUE(Find("MessageBox_Dlg")->GetControl(3)->IsVisible());
        MessageBox_Dlg::Cancel(nullptr);
        Frame();
        EXPECT_FALSE(ProgramQuitRequested());
    }
    // Saves the game as it stands under the file name and moves its random
    // stream on; the stream's state at the save.
    uint32_t SaveAndMoveOn(const std::string& file) {
        const uint32_t saved = game_.Random().State();
        EXPECT_TRUE(SaveGame(game_, SaveFolder() + "/" + file));
        game_.Random().Next();
        return saved;
    }
    // The checksum of the game's world as its save holds it.
    uint32_t WorldHash() {
        std::vector<uint8_t> bytes;
        uint32_t hash = 0;
        std::string reason;
        EXPECT_TRUE(SaveGameToMemory(game_, bytes));
        EXPECT_TRUE(HashSavedGame(bytes, hash, reason)) << reason;
        return hash;
    }
    // Loads the selected save: the game runs on from it, with no screen of
    // the front end and no message left.
    void LoadSelectedSave(uint32_t randomState) {
        Press("FE_Load", "Load");
        Frame();
        EXPECT_EQ(StackNames(), Stack({"Idle"}));
        EXPECT_FALSE(OpenMessageBoxText().has_value());
        EXPECT_EQ(game_.Random().State(), randomState);
    }

    ScratchHome home_;
    std::string savedInstall_;
    Game game_;
    ProgramDialogs dialogs_; // after the game: its windows close first
};

TEST_F(FrontEndScreens, ContinueIsOfferedOnlyWithALastGame) {
    ASSERT_NE(Find("FE_Main"), nullptr);
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main"}));
    EXPECT_EQ(MapFlags().worldInput, 0);
    Button* continueButton = Find("FE_Main")->GetControlAs<Button>(1);
    ASSERT_NE(continueButton, nullptr);
    EXPECT_TRUE(continueButton->IsDisabled());
    EXPECT_EQ(continueButton->GetCaption(), "Continue");
    Save("lastsave_1850.mds");
    Press("FE_Main", "Init");
    EXPECT_FALSE(continueButton->IsDisabled());
}

TEST_F(FrontEndScreens, ContinueReloadsTheGameLeftForTheMenu) {
    // Back from the game: it is kept; Continue brings exactly it back.
    ReturnToMainMenu(true);
    game_.Random().Next();
    const uint32_t kept = game_.Random().State();
    ReturnToMainMenu(false);
    Frame();
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main"}));
    game_.Random().Next();
    ASSERT_NE(game_.Random().State(), kept);
    Press("FE_Main", "ContinueGame");
    Frame();
    EXPECT_EQ(StackNames(), Stack({"Idle"}));
    EXPECT_EQ(game_.Random().State(), kept);
    EXPECT_EQ(MapFlags().worldInput, 1);
}

// What the player had under way in a game left for the menu does not reach
// the next game: neither the pending pieces on the undo stack (an Undo
// there would take them out of a world that never had them), nor a started
// drag, nor the previewed cost.
TEST_F(FrontEndScreens, AGameLeftForTheMenuLeavesNoConstructionToTheNext) {
    ReturnToMainMenu(true);
    ConstructionSlots planned;
    planned.laid = 0;
    planned.stepCost = planned.runningTotal = 500;
    GetConstructionUndo().Push(planned);
    ConstructionDragTool().SetRoute(1);
    ConstructionDragTool().SetState(1);
    AreaDemolitionTool().SetAreaDemolition();
    SetConstructionCostPreview(500.0f);
    ReturnToMainMenu(false);
    Frame();
    Press("FE_Main", "ContinueGame");
    Frame();
    ASSERT_EQ(StackNames(), Stack({"Idle"}));
    EXPECT_TRUE(GetConstructionUndo().IsEmpty());
    EXPECT_EQ(ConstructionDragTool().GetState(), 0);
    EXPECT_FALSE(AreaDemolitionTool().IsAreaDemolition());
    EXPECT_EQ(GetConstructionCostPreview(), 0.0f);
}

TEST_F(FrontEndScreens, AFailedContinueKeepsTheLastGameAndStaysInTheMenu) {
    const std::string last = Save("lastsave_1850.mds");
    Press("FE_Main", "ContinueGame");
    Frame();
    EXPECT_TRUE(fs::exists(last));
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main"}));
    EXPECT_TRUE(Find("FE_Main")->IsVisible());
    ASSERT_TRUE(OpenMessageBoxText().has_value());
    EXPECT_NE(OpenMessageBoxText()->find("lastsave"), std::string::npos);
    // Nothing to decide: Okay alone.
    EXPECT_FALSE(Find("MessageBox_Dlg")->GetControl(3)->IsVisible());
}

TEST_F(FrontEndScreens, ExitQuitsOnlyOnOkay) {
    Press("FE_Main", "Exit");
    Frame();
    CancelTheQuitQuestion();
    Press("FE_Main", "Exit");
    Frame();
    MessageBox_Dlg::Okay(nullptr);
    Frame();
    EXPECT_TRUE(ProgramQuitRequested());
}

// In a network game the menu would put a game of its own in place of the
// one the players share: the ways back to the menu from the running game
// ask whether to leave it instead, keep the game as it is, and only Okay
// ends the program (and with it the session).
TEST_F(FrontEndScreens, ANetworkGameAsksToLeaveInsteadOfOpeningTheMenu) {
    ReturnToMainMenu(true);
    game_.CreateNetworkSession(LoopbackCarrier::HostSession(1, [] { return 0u; }));
    game_.Random().Next();
    const uint32_t kept = game_.Random().State();
    const std::pair<const char*, void (*)()> ways[] = {
        {"Escape over the map", [] { ReturnToMainMenu(false); }},
        {"the in-game menu entry", [] { OpenMainMenu(); }},
    };
    for (const auto& [what, way] : ways) {
        SCOPED_TRACE(what);
        way();
        Frame();
        EXPECT_EQ(StackNames(), Stack({"Idle"}));
        CancelTheQuitQuestion();
    }
    EXPECT_EQ(game_.Random().State(), kept);
    std::error_code noFolder;
    for (const auto& entry : fs::directory_iterator(SaveFolder(), noFolder))
        EXPECT_EQ(entry.path().filename().string().find("lastsave"), std::string::npos) << entry.path();
    ReturnToMainMenu(false);
    Frame();
    MessageBox_Dlg::Okay(nullptr);
    Frame();
    EXPECT_TRUE(ProgramQuitRequested());
}

TEST_F(FrontEndScreens, EveryEntryOpensItsScreenAndCancelComesBack) {
    struct Entry {
        void (*open)(UifControl*);
        const char* screen;
        void (*cancel)(UifControl*);
    };
    const Entry entries[] = {
        {MenuEntry("Load"), "FE_Load", HandlerRegistry::Program().Find("FE_Load", "Cancel")},
        {MenuEntry("Credits"), "FE_Credits", HandlerRegistry::Program().Find("FE_Credits", "Cancel")},
        {MenuEntry("Options"), "FE_Options", HandlerRegistry::Program().Find("FE_Options", "Cancel")},
        {MenuEntry("Player"), "FE_Player", HandlerRegistry::Program().Find("FE_Player", "Cancel")},
        {MenuEntry("Highscore"), "FE_Highscore", &FrontEndCancel},
    };
    for (const Entry& e : entries) {
        Open(e.open);
        EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main", e.screen}));
        EXPECT_EQ(Find("FE_Main"), nullptr) << e.screen;
        ASSERT_NE(Find(e.screen), nullptr);
        ASSERT_NE(e.cancel, nullptr) << e.screen;
        e.cancel(nullptr);
        Frames(2);
        EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main"})) << e.screen;
        // The menu is entered again and fills its captions again.
        ASSERT_NE(Find("FE_Main"), nullptr) << e.screen;
        EXPECT_EQ(Find("FE_Main")->GetControlAs<Button>(9)->GetCaption(), MainMenuText(8));
    }
    // Entries of screens the program does not hold leave the menu as it is.
    Press("FE_Main", "Campaign");
    Frame();
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main"}));
    EXPECT_NE(Find("FE_Main"), nullptr);
}

TEST_F(FrontEndScreens, AGameThatDoesNotLoadLeavesThePlayerOnTheList) {
    const std::string bad = Save("broken_1850.mds");
    Open(MenuEntry("Load"));
    ASSERT_TRUE(SelectSave("broken_1850"));
    Press("FE_Load", "Load");
    Frame();
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main", "FE_Load"}));
    EXPECT_TRUE(Find("FE_Load")->IsVisible());
    EXPECT_TRUE(fs::exists(bad));
    ASSERT_TRUE(OpenMessageBoxText().has_value());
    EXPECT_NE(OpenMessageBoxText()->find("broken_1850.mds"), std::string::npos);
}

TEST_F(FrontEndScreens, LoadingASaveStartsItWithNoFrontEndLeft) {
    const uint32_t savedWorld = WorldHash();
    const uint32_t saved = SaveAndMoveOn("mine_1850.mds");
    ASSERT_NE(WorldHash(), savedWorld);
    Open(MenuEntry("Load"));
    ASSERT_TRUE(SelectSave("mine_1850"));
    LoadSelectedSave(saved);
    // The game runs on from the save chosen: its world is the one saved.
    EXPECT_EQ(WorldHash(), savedWorld);
    EXPECT_EQ(LoadScreenSaveKind(), SaveKind::Local);
}

// Each opening of the load screen lists the folder of its moment: the
// player's own, and while a network session runs the network games' folder
// alone. Nothing of an earlier opening, its games or its selection, is left
// in the next.
TEST_F(FrontEndScreens, EachOpeningListsTheFolderOfItsSession) {
    Save("mine_1850.mds");
    Save("mine_1851.mds");
    fs::create_directories(SaveFolder(SaveKind::Network));
    std::ofstream(SaveFolder(SaveKind::Network) + "/shared_1851.mds", std::ios::binary) << "a network game";
    Open(MenuEntry("Load"));
    EXPECT_EQ(LoadScreen().ListedKind(), SaveKind::Local);
    Stack listed = LoadScreen().ListedGames();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Stack{"mine_1850", "mine_1851"}));
    ASSERT_TRUE(SelectSave("mine_1850"));
    Press("FE_Load", "Cancel");
    Frames(2);
    ASSERT_EQ(ScreenStack::InGame().Find<FE_Load>(), nullptr);

    game_.CreateNetworkSession(LoopbackCarrier::HostSession(1, [] { return 0u; }));
    EXPECT_EQ(LoadScreenSaveKind(), SaveKind::Network);
    Open(MenuEntry("Load"));
    EXPECT_EQ(LoadScreen().ListedKind(), SaveKind::Network);
    EXPECT_EQ(LoadScreen().ListedGames(), Stack{"shared_1851"});
    ListBox* list = Find("FE_Load")->GetControlAs<ListBox>(1);
    ASSERT_EQ(list->GetRowCount(), 1);
    EXPECT_LT(list->GetSelection(), 0);
    // Without a selection Load does nothing: the screen stays.
    Press("FE_Load", "Load");
    Frame();
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main", "FE_Load"}));
    EXPECT_FALSE(OpenMessageBoxText().has_value());
}

// The load screen's rows read as the in-game window's: the file's date and
// time, the game year, then the name.
TEST_F(FrontEndScreens, LoadRowsReadDateTimeYearAndName) {
    Save("Harbour_1872.mds");
    Open(MenuEntry("Load"));
    ListRowTexts row;
    ASSERT_TRUE(Find("FE_Load")->GetControlAs<ListBox>(1)->GetRow(0, row));
    const std::string date = GetSaveFileDate("Harbour_1872"), time = GetSaveFileTime("Harbour_1872");
    ASSERT_FALSE(date.empty());
    EXPECT_EQ(row.text, date + " " + time + "   1872   Harbour");
}

// A save whose name holds ".mds" deletes and loads from its row.
TEST_F(FrontEndScreens, ASaveNamedWithTheExtensionLoadsAndDeletes) {
    const std::string old = Save("old.mds_1849.mds");
    const uint32_t saved = SaveAndMoveOn("mine.mds_1850.mds");
    Open(MenuEntry("Load"));
    ASSERT_TRUE(SelectSave("old.mds_1849"));
    Press("FE_Load", "Delete");
    Frame();
    ASSERT_TRUE(OpenMessageBoxText().has_value());
    MessageBox_Dlg::Okay(nullptr);
    Frames(2);
    EXPECT_FALSE(fs::exists(old));
    ASSERT_TRUE(SelectSave("mine.mds_1850"));
    LoadSelectedSave(saved);
}

// Of several autosaves, the row chosen is the one loaded, not the first by
// name; a row whose file went meanwhile loads the autosave there is.
TEST_F(FrontEndScreens, AnAutosaveRowLoadsItsOwnFile) {
    const std::string autosave = GetAutosaveName();
    Save(autosave + "_a_1850.mds");
    const uint32_t saved = SaveAndMoveOn(autosave + "_map_1851.mds");
    Open(MenuEntry("Load"));
    ASSERT_TRUE(SelectSave(autosave + "_map_1851"));
    LoadSelectedSave(saved);
}

TEST_F(FrontEndScreens, DeleteAsksFirstAndSparesWriteProtectedSaves) {
    const std::string a1850 = Save("a_1850.mds"), a1851 = Save("a_1851.mds"), kept = Save("kept_1850.mds");
    fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read);
    Open(MenuEntry("Load"));
    ListBox* list = Find("FE_Load")->GetControlAs<ListBox>(1);
    ASSERT_EQ(list->GetRowCount(), 3);

    // Write-protected: only the notice.
    ASSERT_TRUE(SelectSave("kept_1850"));
    Press("FE_Load", "Delete");
    Frame();
    ASSERT_TRUE(OpenMessageBoxText().has_value());
    EXPECT_NE(OpenMessageBoxText()->find("write-protected"), std::string::npos);
    MessageBox_Dlg::Okay(nullptr);
    Frames(2);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(list->GetRowCount(), 3);

    // Cancel deletes nothing; Okay deletes exactly the file asked about,
    // though the other has the same shown name and the selection moved.
    ASSERT_TRUE(SelectSave("a_1851"));
    Press("FE_Load", "Delete");
    Frame();
    MessageBox_Dlg::Cancel(nullptr);
    Frames(2);
    EXPECT_TRUE(fs::exists(a1851));
    ASSERT_TRUE(SelectSave("a_1851"));
    Press("FE_Load", "Delete");
    Frame();
    ASSERT_TRUE(OpenMessageBoxText().has_value());
    ASSERT_TRUE(SelectSave("a_1850"));
    MessageBox_Dlg::Okay(nullptr);
    Frames(2);
    EXPECT_FALSE(fs::exists(a1851));
    EXPECT_TRUE(fs::exists(a1850));
    EXPECT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->GetSelection(), -1);
    EXPECT_FALSE(OpenMessageBoxText().has_value());
    // The rows and the screen's games stay in step: each row reads its game.
    const Stack& games = LoadScreen().ListedGames();
    ASSERT_EQ(games.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        ListRowTexts row;
        ASSERT_TRUE(list->GetRow(i, row));
        EXPECT_EQ(row.text, LoadRowText(games[size_t(i)])) << i;
        EXPECT_NE(games[size_t(i)], "a_1851");
    }
}

TEST_F(FrontEndScreens, ADatabaseTextIsNoFormatForTheSavesName) {
    // A question text with conversions the name cannot fill is shown as
    // text, the name after it, never read as a format.
    std::string shipped;
    ASSERT_TRUE(UIF_LoadSaveDlgTable::GetUIText(7, &shipped));
    ASSERT_TRUE(UIF_LoadSaveDlgTable::SetUIText(7, "Delete %s%n%s%s?"));
    Save("plain_1850.mds");
    Open(MenuEntry("Load"));
    ASSERT_TRUE(SelectSave("plain_1850"));
    Press("FE_Load", "Delete");
    Frame();
    const std::optional<std::string> text = OpenMessageBoxText();
    UIF_LoadSaveDlgTable::SetUIText(7, shipped.c_str());
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("plain"), std::string::npos) << *text;
}

TEST_F(FrontEndScreens, OptionsCancelGivesBackTheVolumesExactly) {
    SetMusicVolume(63);
    Open(MenuEntry("Options"));
    Spin* music = Find("FE_Options")->GetControlAs<Spin>(13);
    ASSERT_NE(music, nullptr);
    ASSERT_GT(music->GetTrackLength(), 0);
    music->SetValue(0);
    Press("FE_Options", "SetMusicVolume");
    EXPECT_EQ(GetMusicVolume(), 0u);
    Press("FE_Options", "Cancel");
    Frames(2);
    EXPECT_EQ(GetMusicVolume(), 63u);
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main"}));
}

TEST_F(FrontEndScreens, PlayerScreenStepsOverThePicturesThereAreAndKeepsOnlyOkay) {
    const UserSettings before = GetUserSettings();
    InstallPath() = "gamedata";
    GetUserSettings().player = {};
    Open(MenuEntry("Player"));
    // Empty names become the screen's defaults.
    EXPECT_EQ(GetUserSettings().player.Playername, "Player");
    EXPECT_EQ(GetUserSettings().player.CompanyName, "Marrowdale Transport");
    for (int i = 0; i < 3; ++i)
        Press("FE_Player", "LogoRight");
    Press("FE_Player", "Cancel");
    Frames(2);
    EXPECT_EQ(GetUserSettings().player.Logo, 0);

    Open(MenuEntry("Player"));
    // Six logos and eight colours are shipped: the arrows stop at the last.
    for (int i = 0; i < 20; ++i) {
        Press("FE_Player", "LogoRight");
        Press("FE_Player", "VehicleColorRight");
    }
    Press("FE_Player", "LogoLeft");
    for (int i = 0; i < 20; ++i)
        Press("FE_Player", "VehicleColorLeft");
    GetUserSettings().player.Color = 3;
    // The company field holds no more than the settings keep.
    Edit* company = Find("FE_Player")->GetControlAs<Edit>(5);
    company->SetText(std::string(100, 'c'));
    EXPECT_EQ(company->GetText(), std::string(kMaxSettingsNameLength, 'c'));
    Find("FE_Player")->GetControlAs<Edit>(3)->SetText("Ada");
    Press("FE_Player", "Okay");
    Frames(2);
    const PlayerSettings& player = GetUserSettings().player;
    EXPECT_EQ(player.Logo, 4);
    EXPECT_EQ(player.VehicleColor, 0);
    EXPECT_EQ(player.Color, 0);
    EXPECT_EQ(player.Playername, "Ada");
    EXPECT_EQ(player.CompanyName, std::string(kMaxSettingsNameLength, 'c'));
    EXPECT_EQ(StackNames(), Stack({"Idle", "FE_Main"}));
    GetUserSettings() = before;
}

TEST(CreditsPaging, ShowsPageOneAtOnceThenEveryThreeSecondsRoundTheTable) {
    CreditsPaging paging;
    paging.Start();
    // The clock may stand anywhere, near its wrap too.
    const uint32_t start = 0xFFFFF000u;
    struct Step {
        uint32_t after;
        int32_t page;
    };
    const Step steps[] = {{0, 1},    {3000, 0},  {3001, 2},  {6002, 3},
                          {9003, 4}, {12004, 1}, {15005, 2}, {15006, 0}};
    for (const Step& s : steps)
        EXPECT_EQ(paging.Turn(start + s.after, 5), s.page) << s.after;
    // A table without pages shows none.
    paging.Start();
    EXPECT_EQ(paging.Turn(0, 1), 0);
    EXPECT_EQ(paging.Turn(5000, 0), 0);
}

TEST(OptionsValues, SlidersMapToTheirRangesAndATrackOfNoLengthToNothing) {
    struct Case {
        int32_t position, track;
        std::optional<int32_t> music;
        std::optional<float> effects, gamma;
    };
    const Case cases[] = {
        {0, 200, 0, 0.0f, 0.2f},
        {200, 200, 127, 1.0f, 2.0f},
        {100, 200, 64, 0.5f, 1.0f},
        {10, 200, 6, 0.05f, 0.2f},
        {250, 200, 127, 1.0f, 2.0f},
        {5, 0, std::nullopt, std::nullopt, std::nullopt},
        {5, -3, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MusicVolumeFromPosition(c.position, c.track), c.music) << c.position << "/" << c.track;
        const auto effects = EffectVolumeFromPosition(c.position, c.track);
        const auto gamma = GammaFromPosition(c.position, c.track);
        ASSERT_EQ(effects.has_value(), c.effects.has_value());
        ASSERT_EQ(gamma.has_value(), c.gamma.has_value());
        if (effects) {
            EXPECT_FLOAT_EQ(*effects, *c.effects) << c.position;
            EXPECT_FLOAT_EQ(*gamma, *c.gamma) << c.position;
        }
    }
    // Back to positions.
    EXPECT_EQ(MusicPositionFromVolume(127, 200), 200);
    EXPECT_EQ(EffectPositionFromVolume(0.5f, 200), 100);
    EXPECT_EQ(GammaPositionFromGamma(1.0f, 200), 100);
    EXPECT_EQ(GammaPositionFromGamma(1.0f, 0), 0);
}

TEST(OptionsValues, TheListOffersTheLargeModesInTheDevicesOrder) {
    const std::vector<DisplayMode> device = {{800, 600, 16, 0, 0},  {1024, 768, 32, 60, 0},
                                             {1024, 600, 16, 0, 0}, {1280, 1024, 16, 0, 0},
                                             {1280, 960, 24, 0, 0}, {1024, 768, 16, 0, 0}};
    const std::vector<DisplayMode> offered = OfferedOptionsModes(device);
    const std::vector<DisplayMode> expected = {device[1], device[3], device[5]};
    EXPECT_EQ(offered, expected);
}

} // namespace
