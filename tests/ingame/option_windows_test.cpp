// The windows of the additional-options menu (load and save, sound,
// retirement), the balance sheet and the building list, run as the game
// screen runs them over the shipped layouts and texts, with the saves in a
// scratch data folder.
#include "../app/app_fixture.h"
#include "../shipped_data.h"
#include "../ui/ui_driver.h"
#include "app/game_status.h"
#include "app/highscores.h"
#include "app/in_game_hooks.h"
#include "app/message_box.h"
#include "app/save_files.h"
#include "data/number_format.h"
#include "data/text_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/factory_types.h"
#include "engine/viewport.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/net_messages.h"
#include "gameloop/new_game.h"
#include "gameloop/rename_commands.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/additional_options.h"
#include "ingame/balance_sheet_window.h"
#include "ingame/building_list_window.h"
#include "ingame/buy_vehicle_window.h"
#include "ingame/event_popups.h"
#include "ingame/game_options.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "ingame/load_save_window.h"
#include "ingame/minimap_window.h"
#include "ingame/news_list.h"
#include "ingame/panel.h"
#include "ingame/pre_menus.h"
#include "ingame/rename_windows.h"
#include "ingame/retire_window.h"
#include "ingame/sound_window.h"
#include "ingame/update_station.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/tooltip.h"
#include "ui/widgets/button.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "view/interface_state.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OptionWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    void SetUp() override {
        RegisterMessageBoxHandlers(HandlerRegistry::Program());
        GameBuilder().WithView().Assemble(game_);
        StartGame(game_, 1);
        InstallInGameScreens();
        ProgramInGameHooks().enter(game_);
        folder_ = SaveFolder();
        ResetHighscores();
        Frame();
    }
    void TearDown() override {
        ProgramInGameHooks().leave(game_);
        GetUiState() = UiState();
    }

    // The first factory type that stands at (60, 60), built there: the only
    // factory of the map.
    void BuildAFactory() {
        for (uint32_t type = 0; type < 40 && AllFactories().empty(); ++type) {
            BuildFactoryCommand build(60, 60, type, 0, 0);
            game_.Post(build);
            game_.DrainCommands();
        }
        ASSERT_EQ(AllFactories().size(), 1u);
    }

    void Frame() {
        dialogs_.Frame([this] { ProgramInGameHooks().step(game_); });
    }
    static Dialog* Find(const char* name) { return DialogManager::Program().FindDialog(name); }
    // Runs the handler the layout names, as its widget would.
    static void Press(const char* layout, const char* handler) {
        const UiHandler function = HandlerRegistry::Program().Find(layout, handler);
        ASSERT_NE(function, nullptr) << layout << "::" << handler;
        function(nullptr);
    }
    // The open purchase window; the callers have checked that its dialog is up.
    static UIF_BuyVehicle& BuyWindow() { return *OpenInGameWindow<UIF_BuyVehicle>(); }
    // The purchase window as the pre-menu opens it for the connection type
    // and vehicle kind (-1 any); null when it does not open.
    Dialog* OpenPurchaseWindow(int32_t connectionType, int32_t vehicleType) {
        LastPreMenuChoice() = {connectionType, connectionType, vehicleType};
        if (!PushInGameWindow("UIF_BuyVehicle"))
            return nullptr;
        Frame();
        return Find("UIF_BuyVehicle.uif");
    }
    static std::vector<std::string> StackNames() { return ScreenStack::InGame().Names(); }

    // The menu from the panel, then one of its options.
    void ChooseOption(int32_t option) {
        if (!Find("UIF_AdditionalOptions.uif")) {
            UIF_Panel::PressButton(11);
            Frame();
        }
        Dialog* menu = Find("UIF_AdditionalOptions.uif");
        ASSERT_NE(menu, nullptr);
        auto* button = menu->GetControlAs<Button>(option);
        button->Check();
        menu->UncheckRadioGroup(button);
        Press("UIF_AdditionalOptions", "Selected");
        Frame();
    }
    void OpenLoadSave() {
        ChooseOption(kOptionLoadSave);
        ASSERT_NE(Find("UIF_LoadSaveDlg.uif"), nullptr);
    }
    static ListBox* SaveList() { return Find("UIF_LoadSaveDlg.uif")->GetControlAs<ListBox>(kLoadSaveList); }
    static Edit* NameField() { return Find("UIF_LoadSaveDlg.uif")->GetControlAs<Edit>(kLoadSaveName); }
    static std::vector<std::string> RowKeys() {
        std::vector<std::string> keys;
        for (const ListBoxRow& row : SaveList()->GetRows())
            if (row.HasContent())
                keys.push_back(row.text2);
        return keys;
    }
    void Type(const std::string& name) { NameField()->SetText(name); }
    void Answer(bool okay) {
        if (okay)
            MessageBox_Dlg::Okay(nullptr);
        else
            MessageBox_Dlg::Cancel(nullptr);
        Frame();
    }
    void Put(const std::string& name, const std::string& content = "old") {
        ASSERT_TRUE(plat::WriteFileAtomically(folder_ + "/" + name, content));
    }
    std::string Content(const std::string& name) const {
        std::string text;
        plat::ReadWholeFile(folder_ + "/" + name, text);
        return text;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        plat::ListFolder(folder_, names);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Year() { return std::to_string(game_.Clock().GetCurrentYear()); }
    static std::string BoxText() { return OpenMessageBoxText().value_or(""); }
    // Deletes the save of the typed name: the question asked says the text,
    // and Okay answers it.
    void DeleteTyped(const std::string& name, const std::string& asked) {
        Type(name);
        Press("UIF_LoadSaveDlg", "Delete");
        Frame();
        EXPECT_NE(BoxText().find(asked), std::string::npos) << BoxText();
        Answer(true);
    }

    ScratchHome home_;
    Game game_;
    ProgramDialogs dialogs_; // after the game: its windows close first
    std::string folder_;
};

// Saving under a typed name and loading it back gives the same money and
// date; the window closes with the menu below it and preselects the save.
TEST_F(OptionWindows, SaveUnderATypedNameAndLoadItBack) {
    GetCurrentPlayer()->Pay(int64_t(5) << 33, -1, 0);
    const int64_t money = GetCurrentPlayer()->GetMoney();
    const uint64_t ticks = game_.Clock().GetTickCount();
    OpenLoadSave();
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_AdditionalOptions", "UIF_LoadSaveDlg"}));
    Dialog* window = Find("UIF_LoadSaveDlg.uif");
    EXPECT_EQ(window->GetRect().left, 96);
    EXPECT_EQ(window->GetRect().bottom, 768 - 60);
    EXPECT_EQ(NameField()->GetMaxLength(), 50);
    Type("Harbour");
    Press("UIF_LoadSaveDlg", "Save");
    Frame();
    EXPECT_EQ(Files(), std::vector<std::string>{"Harbour_" + Year() + ".mds"});
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    EXPECT_EQ(UIF_Panel::ActiveEntry(), -1);

    GetCurrentPlayer()->Pay(-1000, -1, 0);
    GetGameClock()->AddTicks(500);
    ASSERT_NE(game_.Clock().GetTickCount(), ticks);
    OpenLoadSave();
    ASSERT_EQ(SaveList()->GetSelection(), 0);
    EXPECT_EQ(NameField()->GetText(), "Harbour");
    Press("UIF_LoadSaveDlg", "Load");
    Frame();
    EXPECT_EQ(GetCurrentPlayer()->GetMoney(), money);
    EXPECT_EQ(game_.Clock().GetTickCount(), ticks);
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

// Replacing a save asks first; a write that fails keeps the old file and
// says so; one that works replaces the file of the older year.
TEST_F(OptionWindows, OverwriteAsksAndKeepsTheOldFileWhenTheWriteFails) {
    Put("Harbour_1849.mds", "old");
    struct Case {
        bool okay;
        bool writes;
        std::vector<std::string> files;
        bool message;
    };
    const Case cases[] = {
        {false, true, {"Harbour_1849.mds"}, false},
        {true, false, {"Harbour_1849.mds"}, true},
        {true, true, {"Harbour_" + Year() + ".mds"}, false},
    };
    for (const Case& c : cases) {
        UIF_LoadSaveDlg::SetWriter(
            [&c](const std::string& path) { return c.writes && plat::WriteFileAtomically(path, "new"); });
        OpenLoadSave();
        Type("Harbour");
        Press("UIF_LoadSaveDlg", "Save");
        Frame();
        EXPECT_NE(BoxText().find("Harbour"), std::string::npos) << "the question names the save";
        EXPECT_TRUE(Files() == std::vector<std::string>{"Harbour_1849.mds"}) << "nothing before the answer";
        Answer(c.okay);
        EXPECT_EQ(Files(), c.files) << c.okay << c.writes;
        EXPECT_EQ(OpenMessageBoxText().has_value(), c.message) << c.okay << c.writes;
        if (c.message) {
            EXPECT_NE(BoxText().find("could not be saved"), std::string::npos) << BoxText();
            EXPECT_EQ(Content("Harbour_1849.mds"), "old");
            CloseMessageBoxWithoutAnswer();
        }
        if (Find("UIF_LoadSaveDlg.uif"))
            Press("UIF_LoadSaveDlg", "Cancel");
        Frame();
        EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    }
    EXPECT_EQ(Content("Harbour_" + Year() + ".mds"), "new");
}

// What the window remembers goes with the in-game screens: entered anew,
// they preselect no name and save through the game's own writer.
TEST_F(OptionWindows, TheWindowsMemoryGoesWithTheInGameScreens) {
    int written = 0;
    UIF_LoadSaveDlg::SetWriter([&](const std::string& path) {
        ++written;
        return plat::WriteFileAtomically(path, "stand-in");
    });
    OpenLoadSave();
    Type("Harbour");
    Press("UIF_LoadSaveDlg", "Save");
    Frame();
    OpenLoadSave();
    EXPECT_EQ(NameField()->GetText(), "Harbour");
    Press("UIF_LoadSaveDlg", "Cancel");
    Frame();

    ProgramInGameHooks().leave(game_);
    ProgramInGameHooks().enter(game_);
    Frame();
    OpenLoadSave();
    EXPECT_EQ(SaveList()->GetSelection(), -1);
    EXPECT_EQ(NameField()->GetText(), "");
    Type("Dock");
    Press("UIF_LoadSaveDlg", "Save");
    Frame();
    EXPECT_EQ(written, 1);
    EXPECT_NE(Content("Dock_" + Year() + ".mds"), "stand-in");
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

// The question's answer runs on the window that asked: with the window gone
// it only closes the box and writes nothing.
TEST_F(OptionWindows, AnAnswerAfterTheWindowClosedWritesNothing) {
    Put("Harbour_1849.mds", "old");
    UIF_LoadSaveDlg::SetWriter(
        [](const std::string& path) { return plat::WriteFileAtomically(path, "new"); });
    OpenLoadSave();
    Type("Harbour");
    Press("UIF_LoadSaveDlg", "Save");
    Frame();
    ASSERT_TRUE(OpenMessageBoxText().has_value());
    Press("UIF_LoadSaveDlg", "Cancel");
    Frame();
    Answer(true);
    EXPECT_FALSE(OpenMessageBoxText().has_value());
    EXPECT_EQ(Files(), std::vector<std::string>{"Harbour_1849.mds"});
    EXPECT_EQ(Content("Harbour_1849.mds"), "old");
}

// Names that may not become files are refused with their message before
// any path is made, also when they name a listed save's folder or escape.
TEST_F(OptionWindows, TypedNamesAreCheckedBeforeAnyPath) {
    Put("Autosave_map_1850.mds");
    std::filesystem::create_directories(home_.Path() + "/data/marrowdale");
    std::vector<std::string> written;
    UIF_LoadSaveDlg::SetWriter([&](const std::string& path) {
        written.push_back(path);
        return true;
    });
    const std::pair<const char*, const char*> cases[] = {
        {"a:b", "may not hold any of the characters"}, {"../outside", "may not hold any of the characters"},
        {"..", "may not hold any of the characters"},  {"MyAutosave", "may not hold 'Autosave'"},
        {"lastsave2", "may not hold 'lastsave'"},
    };
    for (auto [typed, message] : cases) {
        OpenLoadSave();
        Type(typed);
        Press("UIF_LoadSaveDlg", "Save");
        Frame();
        EXPECT_NE(BoxText().find(message), std::string::npos) << typed << ": " << BoxText();
        EXPECT_NE(Find("UIF_LoadSaveDlg.uif"), nullptr) << typed << ": the window stays";
        Answer(true);
        EXPECT_EQ(NameField()->GetText(), "") << typed;
        Press("UIF_LoadSaveDlg", "Cancel");
        Frame();
    }
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(Files(), std::vector<std::string>{"Autosave_map_1850.mds"});
    // The name part of a listed autosave is a save of its own: replacing it
    // is asked, not refused.
    OpenLoadSave();
    Type("Autosave_map");
    Press("UIF_LoadSaveDlg", "Save");
    Frame();
    EXPECT_NE(BoxText().find("Replace"), std::string::npos) << BoxText();
    Answer(false);
    Press("UIF_LoadSaveDlg", "Cancel");
}

// Deleting asks, removes the file the typed name stands for and the row of
// that file (not the selected one); a write-protected save stays.
TEST_F(OptionWindows, DeleteRemovesTheRowOfTheDeletedFile) {
    Put("Alpha_1850.mds");
    Put("Beta_1850.mds");
    Put("Locked_1850.mds");
    std::filesystem::permissions(folder_ + "/Locked_1850.mds", std::filesystem::perms::owner_read);
    OpenLoadSave();
    ASSERT_EQ(RowKeys().size(), 3u);
    const std::vector<std::string> keys = RowKeys();
    const int32_t alpha = int32_t(std::find(keys.begin(), keys.end(), "Alpha_1850") - keys.begin());
    SaveList()->SetSelection(alpha);
    Press("UIF_LoadSaveDlg", "Select");
    EXPECT_EQ(NameField()->GetText(), "Alpha");
    DeleteTyped("Beta", "Delete the save 'Beta'");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Alpha_1850.mds", "Locked_1850.mds"}));
    std::vector<std::string> left = RowKeys();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Alpha_1850", "Locked_1850"}));
    EXPECT_EQ(NameField()->GetText(), "");

    DeleteTyped("Locked", "write-protected");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Alpha_1850.mds", "Locked_1850.mds"}));
    // An escaping name deletes nothing.
    Type("../Alpha_1850");
    Press("UIF_LoadSaveDlg", "Delete");
    Frame();
    EXPECT_FALSE(OpenMessageBoxText().has_value());
    EXPECT_EQ(Files().size(), 2u);
    Press("UIF_LoadSaveDlg", "Cancel");
}

// Of several autosaves, the selected row's own file is loaded.
TEST_F(OptionWindows, AnAutosaveRowLoadsItsOwnFile) {
    Put("Autosave_map_1850.mds");
    Put("Autosave_map_1851.mds");
    std::vector<std::string> read;
    UIF_LoadSaveDlg::SetReader([&](const std::string& path) {
        read.push_back(path.substr(path.rfind('/') + 1));
        return true;
    });
    OpenLoadSave();
    ASSERT_EQ(RowKeys(), (std::vector<std::string>{"Autosave_map_1850", "Autosave_map_1851"}));
    SaveList()->SetSelection(1);
    Press("UIF_LoadSaveDlg", "Load");
    EXPECT_EQ(read, std::vector<std::string>{"Autosave_map_1851.mds"});
    Frame();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    // A save that does not load is named in the message.
    UIF_LoadSaveDlg::SetReader([](const std::string&) { return false; });
    OpenLoadSave();
    SaveList()->SetSelection(0);
    Press("UIF_LoadSaveDlg", "Load");
    Frame();
    EXPECT_NE(BoxText().find("could not be loaded: Autosave_map_1850.mds"), std::string::npos) << BoxText();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

// A network game's players share one world: none of them loads another.
TEST_F(OptionWindows, ANetworkGameLoadsNothing) {
    game_.CreateNetworkSession(LoopbackCarrier::HostSession(1, [] { return 0u; }));
    const std::string shared = SaveFolder(SaveKind::Network);
    std::filesystem::create_directories(shared);
    ASSERT_TRUE(plat::WriteFileAtomically(shared + "/Autosave_map_1850.mds", "old"));
    std::vector<std::string> read;
    UIF_LoadSaveDlg::SetReader([&](const std::string& path) {
        read.push_back(path);
        return true;
    });
    OpenLoadSave();
    EXPECT_TRUE(Find("UIF_LoadSaveDlg.uif")->GetControl(kLoadSaveLoad)->IsDisabled());
    ASSERT_EQ(RowKeys(), std::vector<std::string>{"Autosave_map_1850"});
    SaveList()->SetSelection(0);
    Press("UIF_LoadSaveDlg", "Load");
    EXPECT_TRUE(read.empty());
    Press("UIF_LoadSaveDlg", "Cancel");
    game_.CreateLocalSession();
}

// A missing save folder is made: the window opens whole and saves.
TEST_F(OptionWindows, AMissingSaveFolderIsMade) {
    std::filesystem::remove_all(folder_);
    UIF_LoadSaveDlg::SetWriter(
        [](const std::string& path) { return plat::WriteFileAtomically(path, "new"); });
    OpenLoadSave();
    EXPECT_EQ(Find("UIF_LoadSaveDlg.uif")->GetRect().left, 96);
    EXPECT_EQ(NameField()->GetMaxLength(), 50);
    Type("First");
    Press("UIF_LoadSaveDlg", "Save");
    EXPECT_EQ(Files(), std::vector<std::string>{"First_" + Year() + ".mds"});
}

TEST_F(OptionWindows, MenuOpensOneWindowAtATimeAndAsksBeforeRetiring) {
    UIF_Panel::PressButton(11);
    Frame();
    Dialog* menu = Find("UIF_AdditionalOptions.uif");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetRect().left, 48);
    EXPECT_EQ(menu->GetRect().bottom, 768 - 60);
    EXPECT_EQ(menu->GetControlAs<Button>(2)->GetCaption(), "Minimap");
    // Without a main menu to go to, its button is off.
    EXPECT_TRUE(menu->GetControlAs<Button>(kOptionMainMenu)->IsDisabled());
    EXPECT_FALSE(menu->GetControlAs<Button>(kOptionRetire)->IsDisabled());

    ChooseOption(kOptionLoadSave);
    ChooseOption(kOptionLoadSave);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_AdditionalOptions", "UIF_LoadSaveDlg"}));
    // Another option closes the open window first.
    ChooseOption(kOptionSound);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_AdditionalOptions", "UIF_Sound"}));
    EXPECT_EQ(Find("UIF_LoadSaveDlg.uif"), nullptr);

    // The retire question cancelled: button 5 is free again.
    ChooseOption(kOptionRetire);
    EXPECT_NE(BoxText().find("retire"), std::string::npos) << BoxText();
    Answer(false);
    EXPECT_FALSE(Find("UIF_AdditionalOptions.uif")->GetControlAs<Button>(kOptionRetire)->IsChecked());
    ASSERT_NE(OpenInGameWindow<UIF_AdditionalOptions>(), nullptr);
    EXPECT_EQ(OpenInGameWindow<UIF_AdditionalOptions>()->LastOption(), -1);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_AdditionalOptions"}));

    // The panel closes the menu, and with it what it started last.
    ChooseOption(kOptionSound);
    UIF_Panel::PressButton(11);
    Frame();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

// Leaving for the main menu keeps the game as the last game first; when
// that fails the game is not given up and the older last game stays.
TEST_F(OptionWindows, MainMenuOnlyOnceTheLastGameIsKept) {
    int menus = 0;
    GetIdleScreenHooks().openMainMenu = [&] { ++menus; };
    Put("lastsave_1849.mds", "older game");
    for (bool works : {false, true}) {
        UIF_LoadSaveDlg::SetWriter(
            [works](const std::string& path) { return works && plat::WriteFileAtomically(path, "game"); });
        UIF_Panel::PressButton(11);
        Frame();
        EXPECT_FALSE(Find("UIF_AdditionalOptions.uif")->GetControlAs<Button>(kOptionMainMenu)->IsDisabled());
        ChooseOption(kOptionMainMenu);
        EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"}) << works;
        EXPECT_EQ(menus, works ? 1 : 0);
        EXPECT_EQ(OpenMessageBoxText().has_value(), !works);
        if (!works) {
            EXPECT_EQ(Files(), std::vector<std::string>{"lastsave_1849.mds"});
            CloseMessageBoxWithoutAnswer();
            Frame();
        }
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"lastsave_" + Year() + ".mds"});
}

TEST_F(OptionWindows, RetireIsOffInAMissionGame) {
    GetUiState().CurrentMission = 3;
    UIF_Panel::PressButton(11);
    Frame();
    EXPECT_TRUE(Find("UIF_AdditionalOptions.uif")->GetControlAs<Button>(kOptionRetire)->IsDisabled());
}

// Okay to the question shows the summary and enters the score once; the
// summary's Okay closes both windows and goes to the main menu.
TEST_F(OptionWindows, RetirementEntersTheScoreAndEndsInTheMainMenu) {
    int menus = 0;
    GetIdleScreenHooks().openMainMenu = [&] { ++menus; };
    // Three years played at 9 million on the easiest difficulty: 3 000.
    GetCurrentPlayer()->Pay(9'000'000 - GetCurrentPlayer()->GetMoney(), -1, 0);
    GetGameClock()->AddTicks(9000 * 3);
    ChooseOption(kOptionRetire);
    Answer(true);
    EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", "UIF_AdditionalOptions", "UIF_Retire"}));
    EXPECT_EQ(MapFlags().worldInput, 0);
    EXPECT_EQ(LocalPlayerScore(), 3000);
    EXPECT_EQ(GetHighscorePoints(0), LocalPlayerScore());
    EXPECT_EQ(GetHighscoreName(0), GetCurrentPlayer()->GetManagerName());
    EXPECT_EQ(GetHighscorePoints(1), 0);
    // The settings file holds the entry at once: a program that ends
    // without its orderly exit keeps it.
    UserSettings stored;
    HighscoreTable storedTable;
    storedTable.Reset(0);
    std::string error;
    ASSERT_EQ(ReadGameStatusFile(GameStatusPath(), stored, storedTable, error), GameStatusRead::Read)
        << error;
    EXPECT_EQ(storedTable.Points(0), 3000);
    EXPECT_EQ(storedTable.Name(0), GetCurrentPlayer()->GetManagerName());
    ListBox* summary = Find("UIF_Retire.uif")->GetControlAs<ListBox>(2);
    ASSERT_GE(summary->GetRowCount(), 9);
    EXPECT_EQ(summary->GetRows()[3].text, FormatNumber(3000));
    Press("UIF_Retire", "Okay");
    Frame();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(MapFlags().worldInput, 1);
    EXPECT_EQ(GetHighscorePoints(1), 0) << "entered once";
}

// Cancel keeps the stored switches; Okay stores them, and they are saved
// and loaded with the game.
TEST_F(OptionWindows, SoundSwitchesChangeOnlyOnOkayAndTravelWithTheGame) {
    InterfaceState& state = InterfaceStateOf(game_.GetWorld());
    for (bool okay : {false, true}) {
        ChooseOption(kOptionSound);
        Dialog* window = Find("UIF_Sound.uif");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetControlAs<Text>(4)->GetText(), "Music");
        for (int32_t n : {1, 3}) {
            window->GetControlAs<Button>(n)->Uncheck();
        }
        UIF_Sound* sound = OpenInGameWindow<UIF_Sound>();
        ASSERT_NE(sound, nullptr);
        sound->TakeMusicBox(nullptr);
        sound->TakeAmbientSoundBox(nullptr);
        if (okay)
            sound->StoreSwitchesAndClose(nullptr);
        else
            Press("UIF_Sound", "Cancel");
        Frame();
        EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
        EXPECT_EQ(state.MusicOn(), okay ? 0u : 1u);
        EXPECT_EQ(state.AmbientEffectsOn(), okay ? 0u : 1u);
        EXPECT_EQ(state.VehicleEffectsOn(), 1u);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(game_, bytes));
    state.SetSoundSwitches(1, 1, 1);
    ASSERT_TRUE(LoadGameFromMemory(game_, bytes));
    EXPECT_EQ(InterfaceStateOf(game_.GetWorld()).MusicOn(), 0u);
    EXPECT_EQ(InterfaceStateOf(game_.GetWorld()).AmbientEffectsOn(), 0u);
}

// The sheet: labels and amounts by line, 64-bit amounts whole, the sums
// and the result per column.
TEST(BalanceSheet, LinesTakeTheirRowsAndSums) {
    ASSERT_TRUE(LoadShippedDatabase());
    Player player;
    PlayerStatistics& stats = *player.GetStatistics();
    const int64_t big = int64_t(3) << 33;
    stats.AddToRow(0, big);
    stats.AddToRow(4, 40);
    stats.AddToRow(5, 50);
    stats.AddToRow(8, 1000);
    const auto sheet = MakeBalanceSheet(player, 1900);
    EXPECT_EQ(sheet[0].columns[0], "1900");
    EXPECT_EQ(sheet[0].columns[1], "1899");
    EXPECT_EQ(sheet[1].columns[0], FormatAmount(big));
    EXPECT_EQ(sheet[2].columns[0], FormatAmount(0));
    // Lines 6 and 7 show rows 5 and 4.
    EXPECT_EQ(sheet[5].columns[0], FormatAmount(50));
    EXPECT_EQ(sheet[6].columns[0], FormatAmount(40));
    EXPECT_TRUE(sheet[8].label.empty() && sheet[13].label.empty());
    EXPECT_EQ(sheet[11].columns[0], FormatAmount(1000));
    EXPECT_EQ(sheet[14].columns[0], FormatAmount(big + 90));
    EXPECT_EQ(sheet[15].columns[0], FormatAmount(1000));
    EXPECT_EQ(sheet[16].columns[0], FormatAmount(1000 - big - 90));
    // Without income the result is the negative of the expenses.
    Player idle;
    idle.GetStatistics()->AddToRow(2, 77);
    EXPECT_EQ(MakeBalanceSheet(idle, 1900)[16].columns[0], FormatAmount(-77));
}

// What the game books comes out on the sheet's line named for it: a bus
// bought, then sold again (the shipped labels of the bookings' rows).
TEST_F(OptionWindows, TheSheetNamesWhatTheCompanyPaidAndEarned) {
    WorldScope scope(game_.GetWorld());
    Player* player = GetCurrentPlayer();
    ASSERT_NE(player, nullptr);
    const uint32_t year = game_.Clock().GetCurrentYear();
    // This year's amount on the line of that label.
    const auto amountOn = [&](const std::string& label) {
        for (const BalanceSheetLine& line : MakeBalanceSheet(*player, year))
            if (line.label == label)
                return line.columns[0];
        return std::string("(no line)");
    };
    const int64_t before = player->GetMoney();
    ASSERT_TRUE(game_.ExecuteCommand(*std::make_unique<BuyVehicleCommand>(0u, 0u, 1, 0u)).accepted);
    const int64_t price = before - player->GetMoney();
    ASSERT_GT(price, 0);
    EXPECT_EQ(amountOn("Vehicle purchases"), FormatAmount(price));
    EXPECT_EQ(amountOn("Vehicle running costs"), FormatAmount(0));
    std::vector<MapObject*> vehicles;
    GetMapObjects(vehicles, kSelectCategory, kCategoryMoving, 0, 0);
    ASSERT_EQ(vehicles.size(), 1u);
    const int64_t bought = player->GetMoney();
    ASSERT_TRUE(
        game_.ExecuteCommand(*std::make_unique<SellVehicleCommand>(vehicles[0]->GetId(), 0)).accepted);
    const int64_t sale = player->GetMoney() - bought;
    ASSERT_GT(sale, 0);
    EXPECT_EQ(amountOn("Vehicle sales"), FormatAmount(sale));
}

TEST_F(OptionWindows, BalanceSheetTabsFollowTheLocalCompany) {
    ASSERT_TRUE(PushInGameWindow("UIF_Bilanz"));
    Frame();
    Dialog* window = Find("UIF_Bilanz.uif");
    ASSERT_NE(window, nullptr);
    const UIF_Bilanz* sheet = OpenInGameWindow<UIF_Bilanz>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->SelectedTab(), 0);
    EXPECT_EQ(sheet->TabSlot(0), int32_t(GetPlayerIndex(GetCurrentPlayer())));
    for (int32_t t = 1; t < 4; ++t) {
        EXPECT_EQ(sheet->TabSlot(t), GetPlayer(uint32_t(t)) ? t : -1);
        EXPECT_EQ(window->GetControlAs<Button>(1 + t)->IsDisabled(), sheet->TabSlot(t) < 0);
    }
    auto* labels = window->GetControlAs<TreeListBox>(kBilanzLabels);
    EXPECT_NE(labels->GetItemAtRow(kBalanceSheetLines - 1), nullptr);
    EXPECT_EQ(labels->GetItemAtRow(kBalanceSheetLines), nullptr);
    // Rebuilt every frame: a booking shows at once.
    GetCurrentPlayer()->GetStatistics()->AddToRow(7, 4321);
    Frame();
    EXPECT_EQ(window->GetControlAs<TreeListBox>(kBilanzThisYear)->GetItemAtRow(10)->text, FormatAmount(4321));
    const std::string title = window->GetControlAs<Text>(kBilanzTitle)->GetText();
    EXPECT_EQ(title, GetCurrentPlayer()->GetManagerName() + " - " + GetCurrentPlayer()->GetCompanyName());
    // A disabled tab changes nothing.
    if (auto* fourth = window->GetControlAs<Button>(4); fourth->IsDisabled()) {
        fourth->CheckQuiet();
        Press("UIF_Bilanz", "Selected");
        EXPECT_EQ(sheet->SelectedTab(), 0);
    }
    Press("UIF_Bilanz", "Cancel");
    Frame();
    EXPECT_EQ(OpenInGameWindow<UIF_Bilanz>(), nullptr);
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

// A close box closes the window it belongs to, also while another window
// covers it: the covered one does not come back when the cover goes. The
// minimap is a dialog beside the bars, not a screen: it closes all the same.
// A rename window takes the typed name as soon as another opens over it (its
// field loses the focus) and closes so, under the cover.
TEST_F(OptionWindows, ACloseBoxClosesItsOwnWindowUnderAnother) {
    struct Case {
        const char* window;
        // Null: the cover's opening closes the window.
        const char* closeBox;
        const char* cover;
        bool (*open)();
    };
    const Case cases[] = {
        {"UIF_Bilanz", "Cancel", "UIF_PlayerInfo", [] { return PushInGameWindow("UIF_Bilanz"); }},
        {"UIF_BuildingList", "Cancel", "UIF_PlayerInfo", [] { return OpenBuildingList({1}); }},
        {"UIF_Charts", "Close", "UIF_PlayerInfo", [] { return PushInGameWindow("UIF_Charts"); }},
        {"UIF_PlayerInfo", "Close", "UIF_Bilanz", [] { return PushInGameWindow("UIF_PlayerInfo"); }},
        {"UIF_NewStationName", nullptr, "UIF_PlayerInfo", [] { return OpenStationRename(0); }},
        {"UIF_NewCityNameDlg", nullptr, "UIF_PlayerInfo", [] { return OpenTownRename(0); }},
        {"UIF_LineSchedule", "Close", "UIF_PlayerInfo",
         [] {
             LastPreMenuChoice() = {0, 0, -1};
             return PushInGameWindow("UIF_LineSchedule");
         }},
        {"MiniMap_S_Dlg", "Close", "UIF_PlayerInfo",
         [] {
             OpenMiniMapDialog();
             return IsMiniMapDialogOpen();
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.open()) << c.window;
        Frame();
        ASSERT_TRUE(PushInGameWindow(c.cover));
        Frame();
        const std::string layout = std::string(c.window) + ".uif";
        const std::string coverLayout = std::string(c.cover) + ".uif";
        if (c.closeBox) {
            ASSERT_NE(Find(layout.c_str()), nullptr) << c.window;
            Press(c.window, c.closeBox);
            Frame();
        }
        EXPECT_EQ(StackNames(), (std::vector<std::string>{"Idle", c.cover})) << c.window;
        EXPECT_NE(Find(coverLayout.c_str()), nullptr) << c.window;
        ScreenStack::InGame().CloseTopScreen();
        DialogManager::Program().CloseDialog(coverLayout);
        Frame();
        Frame();
        EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"}) << c.window;
        EXPECT_EQ(Find(layout.c_str()), nullptr) << c.window;
    }
}

// A station's or a town's new name is part of the world: the rename
// windows post it as a command. A game alone takes it in the next frame,
// paused or not; in a network game it waits for the command to come back,
// which every player's machine runs in the same tick.
TEST_F(OptionWindows, RenameWindowsNameStationsAndTownsByACommand) {
    WorldScope scope(game_.GetWorld());
    auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    ASSERT_NE(station, nullptr);
    station->SetUp(int32_t(LocalPlayerSlot()), 0, 0, 10, 10);
    station->SetName("Old Halt");
    City* town = CreateCity(30, 30, 9, 9, 0);
    ASSERT_NE(town, nullptr);
    town->SetName("Old Town");
    int32_t townNumber = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        if (GetCity(i) == town)
            townNumber = i;
    // Types a name into a rename window and confirms it.
    const auto rename = [&](bool ofStation, const std::string& name) {
        const char* layout = ofStation ? "UIF_NewStationName.uif" : "UIF_NewCityNameDlg.uif";
        ASSERT_TRUE(ofStation ? OpenStationRename(station->GetId()) : OpenTownRename(townNumber));
        Frame();
        ASSERT_NE(Find(layout), nullptr);
        Find(layout)->GetControlAs<Edit>(1)->SetText(name);
        HandlerRegistry::Program().Find(ofStation ? "UIF_NewStationName" : "UIF_NewCityNameDlg",
                                        "Okay")(nullptr);
        Frame();
        EXPECT_EQ(Find(layout), nullptr);
    };

    struct Case {
        float speed;
        const char* stationName;
        const char* townName;
    };
    for (const Case& c : {Case{1.0f, "Harbour", "Newtown"}, Case{0.0f, "Quay", "Upton"}}) {
        SCOPED_TRACE(c.speed);
        game_.Clock().SetSpeed(c.speed);
        rename(true, c.stationName);
        rename(false, c.townName);
        game_.Step();
        EXPECT_EQ(station->GetName(), c.stationName);
        EXPECT_EQ(town->GetName(), c.townName);
    }
    game_.Clock().SetSpeed(1.0f);

    auto hosted = LoopbackCarrier::HostSession(1, [] { return 0u; });
    NetRefusal refusal = NetRefusal::None;
    auto joined = LoopbackCarrier::Join(*hosted, 1, refusal);
    ASSERT_TRUE(joined);
    game_.CreateNetworkSession(std::move(hosted));
    game_.Session().SetGameStarted(true);
    rename(true, "Pier");
    rename(false, "Eastby");
    EXPECT_EQ(station->GetName(), "Quay") << "not until the command runs";
    EXPECT_EQ(town->GetName(), "Upton") << "not until the command runs";
    // The other players received both renames.
    std::vector<std::string> received;
    std::vector<uint8_t> buffer(kMaxGameMessageSize);
    for (;;) {
        uint32_t size = uint32_t(buffer.size()), sender = 0;
        const NetReceive got = joined->ReceiveNetMessage(buffer.data(), size, sender);
        if (got != NetReceive::Data && got != NetReceive::System)
            break;
        const std::optional<uint16_t> type = NetMessageType(buffer.data(), size);
        if (got != NetReceive::Data || !type)
            continue;
        if (auto command = CreateGameCommand(*type, buffer.data() + 8, size - 8, 0))
            if (const auto* sent = dynamic_cast<const RenameCommand*>(command.get()))
                received.push_back(std::string(sent->Name()) + " " + std::to_string(sent->target) + " " +
                                   sent->name);
    }
    EXPECT_EQ(received,
              (std::vector<std::string>{"RenameStationCommand " + std::to_string(station->GetId()) + " Pier",
                                        "RenameTownCommand " + std::to_string(townNumber) + " Eastby"}));
    game_.CreateLocalSession();
}

TEST(BuildingNames, OrderLettersBeforeCase) {
    const std::vector<std::string> sorted = [] {
        std::vector<std::string> names = {"Zebra Works", "apple yard", "Mill", "mill"};
        std::sort(names.begin(), names.end(), BuildingNameLess);
        return names;
    }();
    EXPECT_EQ(sorted.front(), "apple yard");
    EXPECT_EQ(sorted.back(), "Zebra Works");
}

TEST_F(OptionWindows, BuildingListOfNoStationsIsEmptyAndGoToDoesNothing) {
    ASSERT_TRUE(OpenBuildingList({2, 0, -1}));
    Frame();
    Dialog* window = Find("UIF_BuildingList.uif");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(OpenInGameWindow<UIF_BuildingList>(), nullptr);
    EXPECT_TRUE(OpenInGameWindow<UIF_BuildingList>()->Entries().empty());
    EXPECT_EQ(window->GetControlAs<TreeListBox>(1)->GetRowCount(), 0);
    HandlerRegistry::Program().Find("UIF_BuildingList", "GoTo")(nullptr);
    HandlerRegistry::Program().Find("UIF_BuildingList", "Cancel")(nullptr);
    Frame();
    EXPECT_EQ(StackNames(), std::vector<std::string>{"Idle"});
}

} // namespace

namespace {

// Factories go into the list of their group under their type's name; one
// removed after the list was made is passed over by GoTo.
TEST_F(OptionWindows, BuildingListNamesFactoriesAndPassesOverRemovedOnes) {
    ASSERT_NO_FATAL_FAILURE(BuildAFactory());
    Factory* factory = AllFactories().front();
    const bool attraction = factory->GetFactoryTyp() == 5 || factory->GetFactoryTyp() == 6;
    ASSERT_TRUE(OpenBuildingList({attraction ? 0 : 1}));
    Frame();
    const UIF_BuildingList* window = OpenInGameWindow<UIF_BuildingList>();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->Entries().size(), 1u);
    EXPECT_NE(window->Entries()[0].name.find(factory->GetName()), std::string::npos);
    auto* list = Find("UIF_BuildingList.uif")->GetControlAs<TreeListBox>(1);
    list->SelectItem(list->GetItemAtRow(0));
    const UiHandler goTo = HandlerRegistry::Program().Find("UIF_BuildingList", "GoTo");
    Viewport::CenterOn(5, 5);
    goTo(nullptr);
    DeleteMapObject(factory->GetId());
    Viewport::CenterOn(5, 5);
    goTo(nullptr);
    EXPECT_NE(Find("UIF_BuildingList.uif"), nullptr) << "the window stays";
}

} // namespace

namespace {

// A demand event's news keeps what it is about: the factor, the month and
// year it ends and the factory, and its pop-up says them.
TEST_F(OptionWindows, DemandNewsSaysWhatTheFactoryPaysAndUntilWhen) {
    ASSERT_NO_FATAL_FAILURE(BuildAFactory());
    const Factory& factory = *AllFactories().front();
    const int32_t id = int32_t(factory.GetId());
    game_.Hooks().AddNewsAt(kNewsFactoryDemand, 61, 61, 2, {1.5f, 1853, 2, id});
    ASSERT_EQ(NewsList::Items(game_.GetWorld()).size(), 1u);
    const NewsItem item = NewsList::Items(game_.GetWorld())[0];
    EXPECT_EQ(item.subject, 2);
    EXPECT_EQ(item.value, 1.5f);
    EXPECT_EQ(item.value2, 1853);
    EXPECT_EQ(item.textId, 2);
    EXPECT_EQ(item.building, id);
    const std::string text = FactoryEventTexts(item).text;
    for (const std::string& part : {std::string("150%"), factory.GetName(), GetProductName(2),
                                    TextTables::GetMN(2), std::string("1853")})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
    // A damaged saved item's factor counts as none.
    for (float odd : {std::nanf(""), 1.0e30f, -1.0e30f}) {
        NewsItem damaged = item;
        damaged.value = odd;
        EXPECT_NE(FactoryEventTexts(damaged).text.find(" 0%"), std::string::npos) << odd;
    }
}

} // namespace

// The purchase window as the pre-menu opens it: three of the first road
// type bought, the middle one sold (the one after it is shown next), and a
// vehicle gone from the world behind the window's back is not sold again.
TEST_F(OptionWindows, PurchaseWindowBuysAndSellsFromThePool) {
    Dialog* window = OpenPurchaseWindow(0, -1);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(BuyWindow().Offered().empty());
    EXPECT_EQ(BuyWindow().SelectedOffered(), 0) << "the first type is shown";
    EXPECT_FALSE(window->GetControlAs<Button>(45)->IsDisabled());
    const TreeListItem* first = window->GetControlAs<TreeListBox>(47)->GetItemAtRow(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip.rfind(GetVehicleTypeName(BuyWindow().Offered()[0].type) + "\n", 0), 0u)
        << "the name, then the price: " << first->toolTip;
    const int64_t money = GetCurrentPlayer()->GetMoney();
    for (int32_t i = 0; i < 3; ++i) {
        BuyWindow().BuySelectedType(nullptr);
        Frame();
        game_.DrainCommands();
        Frame();
    }
    const std::vector<uint32_t> pool = BuyWindow().PoolVehicles();
    ASSERT_EQ(pool.size(), 3u);
    EXPECT_LT(GetCurrentPlayer()->GetMoney(), money);
    auto* tree = window->GetControlAs<TreeListBox>(51);
    TreeListItem* group = tree->GetItemAtRow(0);
    ASSERT_TRUE(group && group->children.size() == 3u);
    EXPECT_GE(tree->GetRowCount(), 8) << "fillers make at least 8 rows";
    EXPECT_NE(group->children[1]->toolTip.find(FormatAmount(GetVehicle(pool[1])->GetCurrentValue())),
              std::string::npos)
        << "a bought vehicle's tooltip tells its value: " << group->children[1]->toolTip;
    tree->SelectItem(group->children[1].get());
    BuyWindow().ShowSelectedPoolVehicle(nullptr);
    EXPECT_EQ(BuyWindow().SelectedPoolVehicle(), int32_t(pool[1]));
    EXPECT_EQ(BuyWindow().SelectedOffered(), -1);
    BuyWindow().SellSelectedPoolVehicle(nullptr);
    game_.DrainCommands();
    Frame();
    ASSERT_EQ(BuyWindow().PoolVehicles(), (std::vector<uint32_t>{pool[0], pool[2]}));
    EXPECT_EQ(BuyWindow().SelectedPoolVehicle(), int32_t(pool[2])) << "the one that followed the sold one";
    // The shown vehicle goes without the window knowing: selling it now
    // finds no vehicle and posts nothing.
    DeleteMapObject(pool[2]);
    BuyWindow().SellSelectedPoolVehicle(nullptr);
    const int64_t before = GetCurrentPlayer()->GetMoney();
    game_.DrainCommands();
    Frame();
    EXPECT_EQ(GetCurrentPlayer()->GetMoney(), before) << "nothing was sold";
    EXPECT_EQ(BuyWindow().PoolVehicles(), std::vector<uint32_t>{pool[0]});
    Press("UIF_BuyVehicle", "Close");
    Frame();
    EXPECT_EQ(Find("UIF_BuyVehicle.uif"), nullptr);
}

// The purchase window shows what its purchase command answers: Buy goes
// ahead while the command accepts, and the price shown for the chosen type
// is what buying takes from the money (nothing while it is unlimited), or
// what the company lacks the money for.
TEST_F(OptionWindows, PurchaseWindowShowsWhatThePurchaseCommandAnswers) {
    Dialog* window = OpenPurchaseWindow(0, -1);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(BuyWindow().Offered().empty());
    const int64_t price = GetVehiclePrice(BuyWindow().Offered()[0].type, 0);
    ASSERT_GT(price, 0);
    struct Case {
        const char* what;
        int64_t money;
        bool unlimited;
        bool buys;
        int64_t shown;
    };
    const Case cases[] = {
        {"money to spare", 10 * price, false, true, price},
        {"the money for exactly one", price, false, true, price},
        {"money short of one", price - 1, false, false, price},
        {"unlimited money", 0, true, true, 0},
    };
    auto* types = window->GetControlAs<TreeListBox>(47);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetUiState().UnlimitedMoney = 0;
        GetCurrentPlayer()->Pay(c.money - GetCurrentPlayer()->GetMoney(), -1, 0);
        GetUiState().UnlimitedMoney = c.unlimited ? 1 : 0;
        types->SelectItem(types->GetItemAtRow(0));
        BuyWindow().ShowSelectedType(nullptr);
        Frame();
        EXPECT_EQ(window->GetControlAs<Button>(45)->IsDisabled(), !c.buys);
        const std::string details = window->GetControlAs<Text>(13)->GetText();
        std::vector<std::string> lines;
        for (size_t from = 0, at; (at = details.find('\n', from)) != std::string::npos; from = at + 1)
            lines.push_back(details.substr(from, at - from));
        ASSERT_GT(lines.size(), 4u);
        EXPECT_NE(lines[4].find(FormatAmount(c.shown)), std::string::npos) << lines[4];
        const int64_t money = GetCurrentPlayer()->GetMoney();
        const size_t vehicles = AllVehicles().size();
        BuyWindow().BuySelectedType(nullptr);
        game_.DrainCommands();
        Frame();
        EXPECT_EQ(AllVehicles().size(), vehicles + (c.buys ? 1 : 0));
        EXPECT_EQ(money - GetCurrentPlayer()->GetMoney(), c.buys ? c.shown : 0);
    }
    GetUiState().UnlimitedMoney = 0;
    Press("UIF_BuyVehicle", "Close");
    Frame();
}

// The upgrade window over the headquarters offers a part while its
// purchase has a price for the company: not yet built, whether or not the
// money is there today; nothing without headquarters. An offered part's
// tip states the price its purchase answers, the one it charges.
TEST_F(OptionWindows, TheHeadquartersPartsOfferedAreThoseTheirPurchaseAnswersAPriceFor) {
    const uint8_t slot = uint8_t(GetPlayerIndex(GetCurrentPlayer()));
    const auto answeredPrice = [this, slot](int32_t n) {
        UpdateStationCommand purchase{uint32_t(n)};
        purchase.SetPlayerId(slot);
        const CommandOutcome outcome = purchase.Query(game_);
        return outcome.accepted ? outcome.cost : outcome.price;
    };
    const auto offered = [this, &answeredPrice] {
        LastPreMenuChoice().mode = kHeadquartersFamily;
        std::vector<bool> shown;
        EXPECT_TRUE(PushInGameWindow("UIF_UpdateStation"));
        Frame();
        Dialog* window = Find("UIF_UpdateStation.uif");
        EXPECT_NE(window, nullptr);
        for (int32_t n = 1; window && n <= 4; ++n) {
            const Button* button = window->GetControlAs<Button>(n);
            shown.push_back(button->IsVisible());
            if (!button->IsVisible())
                continue;
            const std::string tip = button->GetToolTip() ? button->GetToolTip()->GetText() : "";
            const std::string price = FormatAmount(answeredPrice(n));
            EXPECT_NE(tip.find(price), std::string::npos)
                << "part " << n << " costs " << price << ": " << tip;
        }
        ScreenStack::InGame().CloseTopScreen();
        DialogManager::Program().CloseDialog("UIF_UpdateStation.uif");
        Frame();
        return shown;
    };
    const auto build = [this, slot] {
        for (uint32_t y = 4; y < game_.MapHeight() - 4; ++y)
            for (uint32_t x = 4; x < game_.MapWidth() - 4; ++x) {
                BuildHeadquarterCommand headquarters(x, y);
                headquarters.SetPlayerId(slot);
                if (headquarters.Query(game_).accepted) {
                    game_.Post(headquarters);
                    game_.DrainCommands();
                    return;
                }
            }
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {"no headquarters", [] {}, {false, false, false, false}},
        {"headquarters without parts", build, {true, true, true, true}},
        {"no money",
         [] { GetCurrentPlayer()->Pay(-GetCurrentPlayer()->GetMoney(), -1, 0); },
         {true, true, true, true}},
        {"prices of sixty years on",
         [] { GetGameClock()->SetYear(GetGameClock()->GetCurrentYear() + 60); },
         {true, true, true, true}},
        {"the second part built",
         [slot] { GetPlayerHeadquarter(slot)->AddPart(2); },
         {true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(offered(), c.shown);
    }
}

// A bought vehicle whose details are shown and that then leaves the pool is
// shown no longer: its name, description and products go, whether it was
// sold from the window, taken into a train or taken out of the world.
TEST_F(OptionWindows, PurchaseWindowStopsShowingAVehicleThatLeftThePool) {
    struct Case {
        const char* what;
        void (*leave)(uint32_t vehicle);
    };
    const Case cases[] = {
        {"sold from the pool", [](uint32_t) { BuyWindow().SellSelectedPoolVehicle(nullptr); }},
        {"taken into a train", [](uint32_t id) { GetVehicle(id)->SetState(kStateHeld); }},
        {"gone from the world", [](uint32_t id) { DeleteMapObject(id); }},
    };
    // Every product is in use, so that the strip shows the type's loads.
    for (int32_t p : GetProductList())
        SetProductFlag(CurrentWorld(), uint32_t(p));
    Dialog* window = OpenPurchaseWindow(1, -1);
    ASSERT_NE(window, nullptr);
    auto* tree = window->GetControlAs<TreeListBox>(51);
    const auto text = [&](int32_t n) { return window->GetControlAs<Text>(n)->GetText(); };
    for (const Case& c : cases) {
        BuyWindow().BuySelectedType(nullptr);
        game_.DrainCommands();
        Frame();
        ASSERT_EQ(BuyWindow().PoolVehicles().size(), 1u) << c.what;
        const uint32_t id = BuyWindow().PoolVehicles()[0];
        tree->SelectItem(tree->GetItemAtRow(0));
        BuyWindow().ShowSelectedPoolVehicle(nullptr);
        Frame();
        ASSERT_EQ(BuyWindow().SelectedPoolVehicle(), int32_t(id)) << c.what;
        ASSERT_FALSE(text(13).empty()) << c.what;
        ASSERT_FALSE(text(31).empty()) << c.what;
        c.leave(id);
        game_.DrainCommands();
        Frame();
        EXPECT_TRUE(BuyWindow().PoolVehicles().empty()) << c.what;
        EXPECT_EQ(BuyWindow().SelectedPoolVehicle(), 0) << c.what;
        EXPECT_EQ(text(2), "") << c.what;
        EXPECT_EQ(text(13), "") << c.what;
        EXPECT_EQ(text(31), "") << c.what << ": the strip still shows a capacity";
        EXPECT_FALSE(window->GetControlAs<StatusBar>(4)->IsVisible()) << c.what;
        // Choosing a type on offer shows it again.
        auto* types = window->GetControlAs<TreeListBox>(47);
        types->SelectItem(types->GetItemAtRow(0));
        BuyWindow().ShowSelectedType(nullptr);
        Frame();
        EXPECT_FALSE(text(13).empty()) << c.what;
        EXPECT_TRUE(window->GetControlAs<StatusBar>(4)->IsVisible()) << c.what;
    }
    Press("UIF_BuyVehicle", "Close");
    Frame();
    ClearProductFlags(CurrentWorld());
}

// The product strip shows thirteen of a type's products from the first row
// of list box 14 on: scrolling the list by one row moves it by one.
TEST_F(OptionWindows, PurchaseWindowProductStripFollowsTheProductList) {
    // Every product is in use in this game.
    for (int32_t p : GetProductList())
        SetProductFlag(CurrentWorld(), uint32_t(p));
    Dialog* window = OpenPurchaseWindow(1, -1);
    ASSERT_NE(window, nullptr);
    auto* list = window->GetControlAs<ListBox>(14);
    ASSERT_GE(list->GetRowCount(), 2) << "the first rail type carries several products";
    const auto tip = [&](int32_t n) {
        const ToolTip* t = window->GetControlAs<Button>(n)->GetToolTip();
        return t ? t->GetText() : std::string();
    };
    Frame();
    const std::string second = tip(19);
    EXPECT_FALSE(second.empty());
    EXPECT_FALSE(window->GetControlAs<Text>(31)->GetText().empty()) << "a capacity under each product";
    list->ScrollDown();
    Frame();
    EXPECT_EQ(tip(18), second);
    Press("UIF_BuyVehicle", "Close");
    Frame();
    ClearProductFlags(CurrentWorld());
}
