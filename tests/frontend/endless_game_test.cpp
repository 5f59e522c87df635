// The endless game's set-up and the random-map screens: the generator's
// spins, the map list, and the chain's steps on the in-game stack over a
// started game, as the game screen runs them.
#include "app/game_assembly.h"
#include "app/game_status.h"
#include "app/in_game_hooks.h"
#include "app/message_box.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "frontend/campaign.h"
#include "frontend/endless_game.h"
#include "frontend/front_end.h"
#include "frontend/random_map.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "platform/clock.h"
#include "tests/frontend/front_end_fixture.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/layout_files.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/spin_menu.h"
#include "ui/widgets/text.h"
#include "vehicles/vehicle_costs.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/map_generator.h"
#include "world/player.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A spin's position v on a track of length l is scaled to the setting's own range and truncated. A
// track of zero or negative length could not be divided by, so the current setting comes back as
// it was.
TEST(GeneratorSpins, SettingsFromSpinPositions) {
    using S = GeneratorSpin;
    // The current setting is 7 in each case, a number that no case with a usable track expects, so
    // a result of 7 shows that the setting was kept.
    struct Case {
        S spin;
        int32_t v, l, current, expected;
        const char* what;
    };
    // The ranges are 90 for water, 20 for islands, 10 for mountains, 100 for fertility and 200 for
    // factories and towns. Islands at 199 of 200 give 199 * 20 / 200 = 19.9, so 19; towns at 1 of
    // 3 give 200 / 3 = 66.7, so 66.
    const Case cases[] = {
        {S::Water, 0, 200, 7, 90, "water is inverted: the spin at 0 gives the most"},
        {S::Water, 200, 200, 7, 0, "and at its end none"},
        {S::Water, 100, 200, 7, 45, "the middle gives the default"},
        {S::Islands, 200, 200, 7, 20, "islands reach 20 only at the end"},
        {S::Islands, 199, 200, 7, 19, "intermediate positions round down"},
        {S::Mountains, 199, 200, 7, 9, "mountains round down"},
        {S::Fertility, 100, 200, 7, 50, "fertility in percent"},
        {S::Factories, 200, 200, 7, 200, "factories up to 200"},
        {S::Towns, 1, 3, 7, 66, "towns truncated"},
        {S::Islands, 5, 0, 7, 7, "a spin without a track changes nothing"},
        {S::Water, 5, 0, 7, 7, "nor the water"},
        {S::Fertility, 5, 0, 7, 7, "nor the fertility"},
        {S::Towns, 5, -4, 7, 7, "nor a track of negative length"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingFromSpin(c.spin, c.v, c.l, c.current), c.expected) << c.what;
}

TEST(GeneratorSpins, SpinsShowTheSettingsClamped) {
    using S = GeneratorSpin;
    // The way back from a setting to a position, with water inverted here too: (90 - 45) * 200 /
    // 90 = 100, and no water puts the spin at its end.
    EXPECT_EQ(SpinFromSetting(S::Water, 45, 200), 100);
    EXPECT_EQ(SpinFromSetting(S::Water, 0, 200), 200);
    // Settings outside a spin's range stop at the end of the track: 35 islands of at most 20 show
    // as 200, and a fertility of -3 shows as 0.
    EXPECT_EQ(SpinFromSetting(S::Islands, 35, 200), 200);
    EXPECT_EQ(SpinFromSetting(S::Mountains, 5, 200), 100);
    EXPECT_EQ(SpinFromSetting(S::Towns, 100, 200), 100);
    EXPECT_EQ(SpinFromSetting(S::Factories, 400, 200), 200);
    EXPECT_EQ(SpinFromSetting(S::Fertility, -3, 200), 0);
}

TEST(EndlessMapList, SortedByLettersWithoutTheirCase) {
    ScratchHome home;
    const std::string folder = home.Path() + "/maps/eur";
    std::filesystem::create_directories(folder);
    // In plain byte order the capitals would come first and abc would follow Zed_1850. Without
    // case, abc precedes Alpha_1850 because b sorts before l. The text file must not be listed.
    for (const char* name : {"beta_1850.mds", "Alpha_1850.mds", "Zed_1850.mds", "abc.mds", "notes.txt"})
        std::ofstream(folder + "/" + name) << "x";
    const std::vector<std::string> titles = ListEndlessMaps(home.Path(), 1);
    EXPECT_EQ(titles, std::vector<std::string>({"abc", "Alpha_1850", "beta_1850", "Zed_1850"}));
    // The shown name is the title without its last five characters, here the underscore and the
    // year.
    EXPECT_EQ(ShownMapName("Zed_1850"), "Zed");
    // A title of five characters or fewer shows as empty.
    EXPECT_EQ(ShownMapName("abc"), "");
    // Exactly five characters is the edge: nothing is left once they are cut.
    EXPECT_EQ(ShownMapName("_1850"), "");
    // A region without a folder has no maps.
    EXPECT_TRUE(ListEndlessMaps(home.Path(), 4).empty());
    // The region code picks the folder under maps; a code that is no region, such as 3, gives an
    // empty name.
    EXPECT_EQ(EndlessRegionFolder(2), "/usa");
    EXPECT_EQ(EndlessRegionFolder(3), "");
}

// Runs the endless game's screens over a real started game. A test enters a screen, calls its
// handlers by name through PressOn, and then reads the stack's names, the open dialogs and the
// game's settings. The choices live outside the fixture and outlast a test, so SetUp resets the
// endless ones.
class EndlessSetup : public FrontEndTest {
protected:
    void SetUp() override {
        // The scratch installation: no background games, maps of its own.
        ASSERT_NO_FATAL_FAILURE(OpenFrontEnd());
        std::filesystem::create_directories(home_.Path() + "/maps/eur");
        StartFrontEndGame(game_);
        // PressOn looks handlers up in this registry, which is also the one OpenFrontEnd gave to
        // the dialog manager.
        RegisterEndlessGameHandlers(HandlerRegistry::Program());
        RegisterRandomMapHandlers(HandlerRegistry::Program());
        RegisterMessageBoxHandlers(HandlerRegistry::Program());
        GetIdleScreenHooks().makeMainMenu = [] { return std::make_unique<NamedScreen>("FE_Main"); };
        // Entered last, once the handlers and the menu hook are in place; CloseFrontEnd calls the
        // matching leave.
        ProgramInGameHooks().enter(game_);
        // A player's first choices, in Europe where the scratch maps lie.
        EndlessChoice() = EndlessChoices{.region = 1};
    }
    // Runs while the members still exist, so the game is left before its world is let go and the
    // game destroyed.
    void TearDown() override { CloseFrontEnd(game_); }
    // Pushes the screen and runs the stack until it is entered.
    static void Enter(std::unique_ptr<Screen> screen) {
        // The stack takes ownership of the screen, so callers make a new one for each entry.
        ScreenStack::InGame().PushScreen(std::move(screen));
        // A pushed screen's dialog is not open before this update, and a handler pressed earlier
        // may do nothing, as the year screen's Okay shows below.
        ScreenStack::InGame().UpdateScreens();
    }
    // The same over a main menu, as the menu's entries open it.
    static void EnterOverTheMenu(std::unique_ptr<Screen> screen) {
        // The menu is pushed without an update of its own; the one in Enter serves both screens.
        ScreenStack::InGame().PushScreen(std::make_unique<NamedScreen>("FE_Main"));
        Enter(std::move(screen));
    }
    // Gives null when no dialog of that layout is open, which the tests also use to check that one
    // is gone.
    static Dialog* Shown(const char* layout) { return DialogManager::Program().FindDialog(layout); }
    // Runs the layout's handler as the program's table binds it.
    static void PressOn(const char* layout, const char* handler) {
        const UiHandler function = HandlerRegistry::Program().Find(layout, handler);
        // A failed assertion leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_NE(function, nullptr) << layout << "::" << handler;
        // The handler gets a null argument, so it has to find its dialog by itself.
        function(nullptr);
    }
    void CopyShippedMap() {
        // The installation path points at the scratch folder, so a shipped map can be listed only
        // after it is copied there. Tests do this before they enter the list.
        std::filesystem::copy_file("gamedata/maps/eur/North Sea Coast_1850.mds",
                                   home_.Path() + "/maps/eur/North Sea Coast_1850.mds");
    }

    // The program's game, its world current for the whole test.
    ShellGame shell_;
    // The order of these members matters: the reference needs shell_ to be built first, and hold_,
    // declared last, is destroyed first and so releases the world before the game goes.
    Game& game_ = shell_.Get();
    WorldHold hold_{game_.GetWorld()};
};

TEST_F(EndlessSetup, TheProgramBindsEveryHandlerOfTheScreensLayouts) {
    InstallEndlessGameScreens();
    EXPECT_TRUE(HasFrontEndScreen("FE_SelectCountryEndless"));
    for (const char* layout :
         {"FE_SelectCountryEndless", "FE_EndlessGame", "FE_EndlessYear", "FE_EndlessDifficulty",
          "FE_EndlessOpponent", "FE_RandomMap", "FE_RandomYear", "FE_MapGenerator"}) {
        LayoutPlan plan;
        ASSERT_TRUE(LoadLayoutPlan(layout, plan)) << layout;
        for (const LayoutWidget& widget : plan.widgets) {
            // A widget without a handler name has nothing to bind. A name that is missing from the
            // registry fails here with its layout and handler, rather than as a button that does
            // nothing.
            if (!widget.record.Handler.empty()) {
                EXPECT_NE(HandlerRegistry::Program().Find(layout, widget.record.Handler), nullptr)
                    << layout << "::" << widget.record.Handler;
            }
        }
    }
}

// The campaign's and the endless game's region screens: each choice sets
// its own mode's region, the screen checks that region's button (none for
// a code without one) and shows its own table's texts, and Okay goes on to
// the mode's next screen.
TEST_F(EndlessSetup, BothRegionScreensKeepTheirModesRegion) {
    FE_SelectCountryCampain::Register(HandlerRegistry::Program());
    // The regions are held as references into the two modes' choices, so a change made by a
    // handler is seen here at once.
    struct Mode {
        const char* layout;
        int32_t& region;
        int32_t& otherModesRegion;
        std::unique_ptr<Screen> (*make)();

        std::string title;
        const char* next;
    };
    const Mode modes[] = {
        {"FE_SelectCountryCampain", CampaignChoice().region, EndlessChoice().region,
         []() -> std::unique_ptr<Screen> { return std::make_unique<FE_SelectCountryCampain>(); },
         ScreenText<FE_SelectCountryCampainTable>(0), "FE_Campaign"},
        {"FE_SelectCountryEndless", EndlessChoice().region, CampaignChoice().region,
         []() -> std::unique_ptr<Screen> { return std::make_unique<FE_SelectCountryEndless>(); },
         ScreenText<FE_SelectCountryEndlessTable>(0), "FE_EndlessGame"},
    };
    // Only the endless choices are reset by SetUp, so the campaign's region is put back by hand at
    // the end.
    const int32_t savedCampaign = CampaignChoice().region;
    for (const Mode& m : modes) {
        struct Case {
            const char* select; // none: the region is set as it stands
            int32_t region;
            int32_t checked; // the checked button, 0 for none
        };
        // Button numbers are not region codes: Europe is region 1 on button 3, while the USA and
        // Australia have 2 and 4 for both. Region 3 has no button, so none may be checked.
        const Case cases[] = {
            {"SelectUSA", 2, 2}, {"SelectEurope", 1, 3}, {"SelectAustralia", 4, 4}, {nullptr, 3, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(m.layout) + " region " + std::to_string(c.region));
            const int32_t other = m.otherModesRegion;
            // Cleared so that a region left by the case before cannot pass for this one's choice.
            m.region = 0;
            EnterOverTheMenu(m.make());
            // No handler selects region 3, so it is written directly. Init is run again below
            // because the screen was entered while the region was still 0.
            if (c.select)
                PressOn(m.layout, c.select);
            else
                m.region = c.region;
            EXPECT_EQ(m.region, c.region);
            EXPECT_EQ(m.otherModesRegion, other);
            // The screen shows the region chosen.
            PressOn(m.layout, "Init");
            Dialog* dialog = Shown(m.layout);
            ASSERT_NE(dialog, nullptr);
            for (int32_t button = 2; button <= 4; ++button)
                EXPECT_EQ(dialog->GetControlAs<Button>(button)->IsChecked(), button == c.checked) << button;
            ASSERT_NE(dialog->GetControlAs<Text>(1), nullptr);
            EXPECT_EQ(dialog->GetControlAs<Text>(1)->GetText(), m.title);

            PressOn(m.layout, "Okay");
            EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_Main", m.next}));
            // The next screen is entered and its dialog closed, then two closes take off that
            // screen and the menu. Only Idle is left for the next case, which pushes a menu of its
            // own.
            ScreenStack::InGame().UpdateScreens();
            DialogManager::Program().CloseDialog(m.next);
            ScreenStack::InGame().CloseTopScreen();
            ScreenStack::InGame().CloseTopScreen();
            DialogManager::Program().UpdateDialogs();
        }
    }
    CampaignChoice().region = savedCampaign;
}

TEST_F(EndlessSetup, ADamagedMapIsReportedAndTheListStays) {
    std::ofstream(home_.Path() + "/maps/eur/Broken_1850.mds") << "not a saved game";
    // The world's width is compared after the failed load, to show that the running game's map was
    // not replaced.
    const uint32_t width = GetWorldMap().GetWidth();
    EnterOverTheMenu(std::make_unique<FE_EndlessGame>());
    Dialog* dialog = Shown("FE_EndlessGame");
    ASSERT_NE(dialog, nullptr);
    ListBox* list = dialog->GetControlAs<ListBox>(1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 1);
    ListRowTexts row;
    ASSERT_TRUE(list->GetRow(0, row));
    // A row holds both names: the shortened one for the player and the whole title, which the
    // error message below uses.
    EXPECT_EQ(row.text, "Broken");
    EXPECT_EQ(row.text2, "Broken_1850");

    // Without a selection nothing happens.
    PressOn("FE_EndlessGame", "Load");
    EXPECT_FALSE(OpenMessageBoxText().has_value());

    list->SetSelection(0);
    PressOn("FE_EndlessGame", "Load");
    ASSERT_TRUE(OpenMessageBoxText().has_value());
    EXPECT_NE(OpenMessageBoxText()->find("Broken_1850."), std::string::npos) << *OpenMessageBoxText();
    // The player is where they were: the list shown, the game untouched.
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_Main", "FE_EndlessGame"}));
    ASSERT_NE(Shown("FE_EndlessGame"), nullptr);
    EXPECT_TRUE(Shown("FE_EndlessGame")->IsVisible());
    EXPECT_EQ(Shown("ProcessDlg"), nullptr);
    EXPECT_EQ(GetWorldMap().GetWidth(), width);
}

TEST_F(EndlessSetup, APreparedMapStartsTheChainWithTheYear) {
    CopyShippedMap();
    EnterOverTheMenu(std::make_unique<FE_EndlessGame>());
    Dialog* dialog = Shown("FE_EndlessGame");
    ASSERT_NE(dialog, nullptr);
    dialog->GetControlAs<ListBox>(1)->SetSelection(0);
    PressOn("FE_EndlessGame", "Load");
    EXPECT_FALSE(OpenMessageBoxText().has_value());
    // Unlike the failed load, a good one takes the menu off the stack as well, so a later Cancel
    // has none to go back to.
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_EndlessYear"}));
    EXPECT_EQ(GetWorldMap().GetWidth(), 128u);
    // The loaded game stands still while the set-up screens are open; the opponent screen's Okay,
    // the last step, sets the speed to 1.
    EXPECT_EQ(game_.Clock().GetSpeed(), 0.0f);
    EXPECT_EQ(GetGameSettingsBlock().mission, -1);

    // The year's Okay does nothing until its dialog is open.
    EndlessChoice().yearIndex = 1;
    PressOn("FE_EndlessYear", "Okay");
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_EndlessYear"}));
    ScreenStack::InGame().UpdateScreens();
    PressOn("FE_EndlessYear", "Okay");
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_EndlessDifficulty"}));
    // Index 1 of the year list is 1875. The clock and the stored start year must agree.
    EXPECT_EQ(game_.Clock().GetCurrentYear(), 1875u);
    EXPECT_EQ(GetGameSettingsBlock().startYear, 1875u);
}

TEST_F(EndlessSetup, DifficultySetsTheSettingsAndTheStartMoney) {
    struct Case {
        int32_t choice;
        uint32_t difficulty;
        uint8_t cheat;
        bool startMoney;
        bool wear; // medium and hard wear the vehicles
    };
    // Choice 3 is no difficulty of its own: it is stored as difficulty 0 with the cheat flag set,
    // leaves the money alone and turns wear off.
    const Case cases[] = {
        {0, 0, 0, true, false}, {1, 1, 0, true, true}, {2, 2, 0, true, true}, {3, 0, 1, false, false}};
    for (const Case& c : cases) {
        Player* player = GetCurrentPlayer();
        ASSERT_NE(player, nullptr);
        GetUiState().UnlimitedMoney = 0;
        // Pays the difference, so the balance is 123 whatever the last case left: from 1000 it
        // pays 123 - 1000 = -877. Choice 3 must leave exactly this amount.
        player->Pay(123 - player->GetMoney(), -1, 0);
        EndlessChoice().difficulty = c.choice;
        // The signal option gets the same number as the cheat flag, so one column of the table
        // serves both checks.
        EndlessChoice().signalOption = c.cheat;
        Enter(std::make_unique<FE_EndlessDifficulty>());
        PressOn("FE_EndlessDifficulty", "Okay");
        const GameSettingsBlock block = GetGameSettingsBlock();
        EXPECT_EQ(block.difficulty, c.difficulty) << c.choice;
        EXPECT_EQ(block.cheat, c.cheat) << c.choice;
        EXPECT_EQ(block.signal, c.cheat) << c.choice;
        EXPECT_EQ(GetUiState().DifficultySwitch, c.cheat) << c.choice;
        EXPECT_EQ(IsWearEnabled(), c.wear) << c.choice;
        EXPECT_EQ(player->GetMoney(),
                  c.startMoney ? EndlessStartMoney(CurrentWorld(), int32_t(c.difficulty)) : 123)
            << c.choice;
        EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_EndlessOpponent"}));
        // Takes off the opponent screen, which was pushed but never entered, so that the next case
        // starts from Idle.
        ScreenStack::InGame().CloseTopScreen();
    }
    // Without this, the comparison above could pass with a start money of 0.
    EXPECT_GT(EndlessStartMoney(CurrentWorld(), 0), 0);

    // A damaged multiplier never starts the company in debt.
    GlobalConstantsRow* constants = GlobalConstantsTable::FindMutable(0);
    ASSERT_NE(constants, nullptr);
    // The constants row is shared by the whole program, so its table is copied before the damage
    // and put back afterwards.
    const ValueTable saved = constants->StartMoneyMultiplier;
    // The cell of difficulty 2 is made negative. The amount then falls back to the one given for
    // 99, a number beyond the difficulties used here, and stays above 0.
    ASSERT_TRUE(constants->StartMoneyMultiplier.SetCell(0, 2, -1.0f));
    EXPECT_EQ(EndlessStartMoney(CurrentWorld(), 2), GetStartMoneyForDifficulty(99));
    EXPECT_GT(EndlessStartMoney(CurrentWorld(), 2), 0);
    constants->StartMoneyMultiplier = saved;
}

TEST_F(EndlessSetup, OpponentsAreMadeAndTheGameRuns) {
    for (int32_t count : {0, 3}) {
        // Counted anew in each round, since the players made in one round stay for the next.
        const uint32_t before = CountPlayers();
        EndlessChoice().opponentCount = count;
        // The round before left the speed at 1, so without this the second round could not show
        // that Okay starts the clock.
        game_.Clock().SetSpeed(0.0f);
        Enter(std::make_unique<FE_EndlessOpponent>());
        // Clicks on the world are held off while the screen is open and allowed again once Okay
        // has started the game.
        EXPECT_EQ(MapFlags().worldInput, 0);
        PressOn("FE_EndlessOpponent", "Okay");
        EXPECT_EQ(CountPlayers(), before + uint32_t(count));
        EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle"}));
        EXPECT_EQ(MapFlags().worldInput, 1);
        EXPECT_EQ(game_.Clock().GetSpeed(), 1.0f);
    }
    for (uint32_t slot = 1; slot < 4; ++slot)
        ASSERT_NE(GetPlayer(slot), nullptr) << slot;
}

// A game start gives the player's company the vehicle colour of its
// settings where the data holds its sample, as the player screen offers
// them (eight are shipped); a colour without one is colour 0.
TEST_F(EndlessSetup, TheStartAppliesTheSettingsVehicleColour) {
    // The colour samples are looked up under the installation path, and the scratch folder has
    // none. CloseFrontEnd restores the path.
    InstallPath() = "gamedata";
    const PlayerSettings saved = GetUserSettings().player;
    struct Case {
        int32_t chosen;
        uint8_t worn;
    };
    // Colours 0 to 7 have samples, so 8 is the first without one. 200 would fit the byte and -3
    // would wrap to 253, so the check has to come before the number is narrowed.
    for (const Case& c : {Case{5, 5}, Case{7, 7}, Case{0, 0}, Case{8, 0}, Case{200, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(c.chosen);
        Player* player = GetCurrentPlayer();
        ASSERT_NE(player, nullptr);
        // Starts each case without a colour, so one left by the case before cannot satisfy the
        // checks.
        player->SetVehicleColour(Player::kNoVehicleColour);
        GetUserSettings().player.Logo = 2;
        GetUserSettings().player.VehicleColor = c.chosen;
        ApplyPlayerSettings();
        EXPECT_TRUE(player->HasVehicleColour());
        EXPECT_EQ(player->GetVehicleColour(), c.worn);
        EXPECT_EQ(player->GetGraphicNumber(), 2);
    }
    GetUserSettings().player = saved;
}

// Both ways must end with exactly one FE_Main over Idle; a second menu would show as a third name.
TEST_F(EndlessSetup, CancelGoesBackToTheMenuOrOpensOne) {
    // Over the menu: back to it, never a second menu.
    EnterOverTheMenu(std::make_unique<FE_RandomYear>());
    PressOn("FE_RandomYear", "Cancel");
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_Main"}));
    ReturnToMainMenu(true);
    // After a map was loaded no menu is left: a new one opens.
    Enter(std::make_unique<FE_EndlessDifficulty>());
    PressOn("FE_EndlessDifficulty", "Cancel");
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_Main"}));
}

TEST_F(EndlessSetup, GeneratorSpinsShowAndSetTheSettings) {
    // A reference to the program's own settings, so the screen's changes show up in s directly;
    // the copy restores them at the end.
    MapGeneratorSettings& s = RandomMapChoice().generator;
    const MapGeneratorSettings saved = s;
    s.TargetLandCoverage = 45;
    s.MaxIslandOverlap = 10;
    s.Climate = 2;
    EnterOverTheMenu(std::make_unique<FE_MapGenerator>());
    Dialog* dialog = Shown("FE_MapGenerator");
    ASSERT_NE(dialog, nullptr);
    Spin* water = dialog->GetControlAs<Spin>(23);
    ASSERT_NE(water, nullptr);
    // On a track of no length the handler would leave the setting as it is, and the checks below
    // would prove nothing.
    ASSERT_GT(water->GetTrackLength(), 0);
    // 45 is half of the 90 that water's range covers, so the spin stands in the middle.
    EXPECT_EQ(water->GetValue(), water->GetTrackLength() / 2);
    ASSERT_NE(dialog->GetControlAs<Text>(9), nullptr);
    EXPECT_EQ(dialog->GetControlAs<Text>(9)->GetText(), "Climate");
    water->SetValue(0);
    // Position 0 is the most water, so the handler turns it into 90.
    PressOn("FE_MapGenerator", "ChangeWater");
    EXPECT_EQ(s.TargetLandCoverage, 90);
    PressOn("FE_MapGenerator", "SelectUsa");
    EXPECT_EQ(s.RegionCode, 2u);

    // A progress text of the database is never a format of its own.
    std::string original;
    ASSERT_TRUE(FE_MapGeneratorTable::GetUIText(18, &original));
    // Used as a format, this text would read and write through arguments that nobody passed. The
    // result must hold the number 25, from 1 of 4, and no percent sign at all.
    ASSERT_TRUE(FE_MapGeneratorTable::SetUIText(18, "Towns %s%n"));
    FE_MapGenerator::MapGeneratorProgress(1, 1.0f, 4.0f);
    const std::string shown = dialog->GetControlAs<Text>(28)->GetText();
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
    EXPECT_NE(shown.find("25"), std::string::npos) << shown;
    // A total of 0 must not break the division; no text is checked for it.
    FE_MapGenerator::MapGeneratorProgress(0, 1.0f, 0.0f);
    // The shipped text goes back before the last call, which checks it with 1 of 2, so 50%.
    FE_MapGeneratorTable::SetUIText(18, original.c_str());
    FE_MapGenerator::MapGeneratorProgress(1, 1.0f, 2.0f);
    EXPECT_EQ(dialog->GetControlAs<Text>(28)->GetText(), "Founding towns: 50%");

    // Cancel deep in the branch goes back to the menu below.
    PressOn("FE_MapGenerator", "Cancel");
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_Main"}));
    s = saved;
}

} // namespace
