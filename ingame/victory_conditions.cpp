#include "ingame/victory_conditions.h"

#include "economy/city.h"
#include "gameloop/game.h"
#include "gameloop/game_rules.h"
#include "gameloop/mission_goal_commands.h"
#include "gameloop/mission_goals.h"
#include "ingame/in_game_windows.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "world/game_settings.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* kVictoryEditorName = "EditMissionVictoryCondition";
constexpr const char* kVictoryEditorLayout = "EditMissionVictoryCondition.uif";
// The layout's widget numbers.
constexpr int32_t kVictoryMissionField = 23;
constexpr int32_t kVictoryTownCombo = 27;
constexpr int32_t kVictoryTownNumberField = 15;
// The town list's first row: the goal counts every town (the fonts' code
// page, Latin-1).
constexpr const char* kVictoryAllTownsRow = "Alle St\xE4"
                                            "dte";
// The labels: the title, then each row's in layout order.
constexpr std::pair<int32_t, const char*> kVictoryLabels[] = {
    {1, "Victory conditions"},   {3, "Deadline (year)"}, {6, "Money"},
    {9, "Every factory served"}, {11, "Passengers"},     {14, "Town connected (town, number)"},
    {17, "Income of a year"},    {20, "Income in all"},  {22, "Mission (-1: none)"},
};

// What a goal kind's row holds: its check box and its value field (0: none);
// the value is a signed amount (low word and its sign) or a plain number.
struct VictoryGoalRow {
    GoalKind kind;
    int32_t box;
    int32_t field;
    bool signedAmount;
};

// In the order Okay adds the goals.
constexpr VictoryGoalRow kVictoryGoalRows[] = {
    {GoalKind::Deadline, 2, 4, false},
    {GoalKind::Money, 5, 7, true},
    {GoalKind::FactoriesServed, 8, 0, false},
    {GoalKind::Statistic, 10, 12, false},
    {GoalKind::TownConnected, 13, 0, false},
    {GoalKind::StatisticSumColumn0, 16, 18, true},
    {GoalKind::StatisticSumColumn2, 19, 21, true},
};

Dialog* VictoryEditorDialog() {
    return DialogManager::Program().FindDialog(kVictoryEditorLayout);
}

Edit* VictoryField(Dialog& dialog, int32_t id) {
    return dialog.GetControlAs<Edit>(id);
}

// A field's number in [least, most]; none for an empty field or a text that
// is not one.
std::optional<int64_t> VictoryFieldNumber(Dialog& dialog, int32_t id, int64_t least, int64_t most) {
    const Edit* field = VictoryField(dialog, id);
    if (!field)
        return std::nullopt;
    std::string_view text = field->GetText();
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most)
        return std::nullopt;
    return value;
}

void SetVictoryField(Dialog& dialog, int32_t id, int64_t value) {
    if (Edit* field = VictoryField(dialog, id))
        field->SetText(std::to_string(value));
}

bool VictoryBoxChecked(Dialog& dialog, int32_t id) {
    const auto* box = dialog.GetControlAs<Button>(id);
    return box && box->IsChecked();
}

// Shows the chosen town's row in the closed combo.
void ShowChosenVictoryTown(ComboBox& combo) {
    ListRowTexts row;
    if (combo.GetRow(std::max(combo.GetSelection(), 0), row))
        combo.SetText(row.text);
}

// The town rows, each with its town's number as its hidden text: all towns
// (-1), then every town that stands, by number.
void FillVictoryTowns(ComboBox& combo, uint32_t chosen) {
    combo.Clear();
    ListRowTexts all;
    all.text = kVictoryAllTownsRow;
    all.text2 = "-1";
    combo.AddRow(all);
    int32_t selection = 0;
    for (int32_t id = 1; id <= GetCityCount(InGameWorld()); ++id) {
        const City* town = GetCity(InGameWorld(), id);
        if (!town)
            continue;
        ListRowTexts row;
        row.text = town->GetName();
        row.text2 = std::to_string(id);
        if (uint32_t(id) == chosen)
            selection = combo.GetRowCount();
        combo.AddRow(row);
    }
    combo.SetSelection(selection);
    ShowChosenVictoryTown(combo);
}

void CloseVictoryEditor() {
    CloseDialogAndTopScreen(kVictoryEditorLayout, kVictoryEditorName);
}

} // namespace

void EditMissionVictoryCondition::ShowCurrentGoals(UifControl*) {
    Dialog* dialog = VictoryEditorDialog();
    Game* game = InGameGame();
    if (!dialog || !game)
        return;
    PlaceInGameWindow(kVictoryEditorLayout);
    for (const auto& [id, label] : kVictoryLabels)
        if (auto* text = dialog->GetControlAs<Text>(id))
            text->SetText(label);
    for (int32_t id : {4, 7, 12, 15, 18, 21, kVictoryMissionField})
        if (Edit* field = VictoryField(*dialog, id))
            field->SetMaxLength(11);
    const uint32_t mission = RulesOf(InGameWorld()).CurrentMission;
    SetVictoryField(*dialog, kVictoryMissionField, mission > uint32_t(INT32_MAX) ? -1 : int64_t(mission));
    uint32_t town = kAllTowns;
    for (const MissionGoal& goal : game->Goals().Goals()) {
        for (const VictoryGoalRow& row : kVictoryGoalRows) {
            if (row.kind != goal.kind)
                continue;
            if (auto* box = dialog->GetControlAs<Button>(row.box))
                box->SetChecked(true);
            if (row.field)
                SetVictoryField(*dialog, row.field,
                                row.signedAmount ? int64_t(goal.value) : int64_t(uint32_t(goal.value)));
        }
        if (goal.kind == GoalKind::TownConnected) {
            town = uint32_t(goal.value);
            SetVictoryField(*dialog, kVictoryTownNumberField, int64_t(goal.value >> 32));
        }
    }
    if (auto* combo = dialog->GetControlAs<ComboBox>(kVictoryTownCombo))
        FillVictoryTowns(*combo, town);
}

void EditMissionVictoryCondition::ShowChosenTown(UifControl*) {
    Dialog* dialog = VictoryEditorDialog();
    if (auto* combo = dialog ? dialog->GetControlAs<ComboBox>(kVictoryTownCombo) : nullptr)
        ShowChosenVictoryTown(*combo);
}

void EditMissionVictoryCondition::WriteGoalsAndClose(UifControl*) {
    Dialog* dialog = VictoryEditorDialog();
    Game* game = InGameGame();
    if (!dialog || !game)
        return;
    // Every value is read before anything changes: a checked kind whose
    // value is not a number keeps the editor open and the goals as they were.
    std::vector<MissionGoal> goals;
    for (const VictoryGoalRow& row : kVictoryGoalRows) {
        if (!VictoryBoxChecked(*dialog, row.box))
            continue;
        MissionGoal goal;
        goal.kind = row.kind;
        if (row.kind == GoalKind::TownConnected) {
            const auto* combo = dialog->GetControlAs<ComboBox>(kVictoryTownCombo);
            ListRowTexts chosen;
            const bool town =
                combo && combo->GetSelection() > 0 && combo->GetRow(combo->GetSelection(), chosen);
            const Edit* numberField = VictoryField(*dialog, kVictoryTownNumberField);
            const bool noNumber =
                !numberField || numberField->GetText().find_first_not_of(' ') == std::string::npos;
            const std::optional<int64_t> number =
                noNumber ? std::optional<int64_t>(0)
                         : VictoryFieldNumber(*dialog, kVictoryTownNumberField, 0, UINT32_MAX);
            if (!number)
                return;
            uint32_t townId = kAllTowns;
            if (town)
                std::from_chars(chosen.text2.data(), chosen.text2.data() + chosen.text2.size(), townId);
            goal.value = uint64_t(townId) | uint64_t(*number) << 32;
        } else if (row.field) {
            const std::optional<int64_t> value =
                row.signedAmount ? VictoryFieldNumber(*dialog, row.field, INT32_MIN, INT32_MAX)
                                 : VictoryFieldNumber(*dialog, row.field, 0, UINT32_MAX);
            if (!value)
                return;
            goal.value = uint64_t(*value);
        }
        goals.push_back(goal);
    }
    const std::optional<int64_t> mission = VictoryFieldNumber(*dialog, kVictoryMissionField, -1, INT32_MAX);
    if (!mission)
        return;
    // The mission and its goals are the game's: commands change them, on
    // every peer of a network game in the same tick.
    if (*mission != -1) {
        UiState rules = RulesOf(game->GetWorld());
        rules.CurrentMission = uint32_t(*mission);
        rules.MissionDifficulty = SetupBlock::kNone;
        game->Post(SetGameRulesCommand(rules, kRuleMission | kRuleMissionDifficulty));
    }
    game->Post(SetMissionGoalsCommand(std::move(goals)));
    // The editor goes with its screen: nothing of it is read after.
    CloseVictoryEditor();
}

void EditMissionVictoryCondition::CloseUnchanged(UifControl*) {
    CloseVictoryEditor();
}

void InstallVictoryConditionEditor() {
    using Editor = EditMissionVictoryCondition;
    const HandlerEntry handlers[] = {
        {"Init", &RunOnOpenWindow<Editor, &Editor::ShowCurrentGoals>},
        {"TownChosen", &RunOnOpenWindow<Editor, &Editor::ShowChosenTown>},
        {"Okay", &RunOnOpenWindow<Editor, &Editor::WriteGoalsAndClose>},
        {"Cancel", &RunOnOpenWindow<Editor, &Editor::CloseUnchanged>},
    };
    HandlerRegistry::Program().RegisterTable(kVictoryEditorName, handlers);
    RegisterInGameWindowClass<Editor>(kVictoryEditorName);
}

bool OpenVictoryConditionEditor() {
    if (!InGameGame() || VictoryEditorDialog())
        return false;
    return PushInGameWindow(kVictoryEditorName);
}
