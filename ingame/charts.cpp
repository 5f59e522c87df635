/*
 * Draws two series of yearly amounts as line charts over a fixed span of 100 years. ComputeChart
 * turns the values into axis limits and line segments without touching the screen or the world.
 * DrawIncomeAndExpenses gives it the game's years, the plot's rectangle and the local player's
 * statistics, then queues the lines and rewrites the labels. The layout's "Init" handler has to
 * run first, because it hands the plot the draw handler that leads there.
 */
#include "ingame/charts.h"
#include "ingame/in_game_windows.h"

#include "data/amounts.h"
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "engine/draw_layers.h"
#include "ingame/event_popups.h"
#include "ingame/panel.h"
#include "ui/dialog_manager.h"
#include "ui/dialog_widgets.h"
#include "ui/handler_registry.h"
#include "ui/widgets/text.h"
#include "ui/widgets/user_view.h"
#include "world/data_text.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/player_statistics.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kChartsLayout = "UIF_Charts.uif";
// Control numbers in the layout; GetControlAs and SetTextWidget find the widgets by them.
constexpr int32_t kTop = 1, kBottom = 2, kFirst = 3, kLast = 4, kLegend0 = 5, kLegend1 = 6, kPlot = 7,
                  kNoYearYet = 9;
constexpr uint32_t kSlots = 100;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
// The legend's colour bars: length, thickness and gap to the name.
constexpr int32_t kSwatchLength = 12, kSwatchWidth = 8, kSwatchGap = 6;

std::string ChartsText(int32_t row) {
    return ScreenText<UIF_ChartsTable>(row);
}

// Matches the callback type of ComputeChart, so context must point to a PlayerStatistics or be
// null. Null gives 0 for each year, which draws flat lines at zero.
int64_t StatisticsValue(uint32_t year, uint32_t i, const void* context) {
    const auto* statistics = static_cast<const PlayerStatistics*>(context);
    return statistics ? statistics->GetYearValue(year, i) : 0;
}

} // namespace

ChartPicture ComputeChart(uint32_t start, uint32_t current, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int64_t (*value)(uint32_t, uint32_t, const void*),
                          const void* context) {
    ChartPicture picture;
    // The test for current > start comes first because the subtraction is unsigned and would wrap.
    // From 1900 to 2050 the start moves to 1950 and 100 years are drawn; from 1900 to 1903 the
    // start stays, with 3 years drawn on an axis that still ends at 2000.
    if (current > start && current - start > kSlots)
        start = current - kSlots;
    picture.firstYear = start;
    picture.lastYear = start + kSlots;
    const uint32_t n = current > start ? current - start : 0;
    picture.years = n;
    std::vector<int64_t> series[2] = {std::vector<int64_t>(n), std::vector<int64_t>(n)};
    // Both begin at 0, so the zero level stays within the range even if all values have the same
    // sign.
    int64_t most = 0, least = 0;
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t i = 0; i < 2; ++i) {
            series[i][k] = value(start + k, i, context);
            most = std::max(most, series[i][k]);
            least = std::min(least, series[i][k]);
        }
    }
    // The limits rounded away from zero to their leading digit.
    RoundUpAmount(most);
    RoundDownAmount(least);
    // The floor of 100 keeps the range above zero when all values are 0, so yOf never divides by
    // zero.
    picture.maximum = std::max<int64_t>(most, 100);
    picture.minimum = least;
    // A small negative minimum is kept below zero, so that the line stays
    // inside the frame.
    if (least < 0 && picture.minimum > -100)
        picture.minimum = -100;
    // Wide ranges are computed in long double: the product of a range's
    // height and an amount may pass 64 bits.
    const long double range = (long double)picture.maximum - (long double)picture.minimum;
    // The minimum lands on bottom and the maximum on top: with top 0, bottom 200 and limits 0 to
    // 100, the amount 50 gives 200 + 200 * (0 - 50) / 100 = 100. The clamp comes before the cast,
    // since converting a value outside int32_t is undefined.
    const auto yOf = [&](int64_t v) {
        const long double y = (long double)bottom + (long double)(bottom - top) *
                                                        ((long double)picture.minimum - (long double)v) /
                                                        range;
        return int32_t(std::clamp<long double>(y, -1e9L, 1e9L));
    };
    // Each year takes a hundredth of the width, however few are drawn: in a frame 400 wide, k = 25
    // lies 100 right of left.
    const auto xOf = [&](uint32_t k) {
        return left + int32_t(int64_t(right - left) * int64_t(k) / int64_t(kSlots));
    };
    // Series 1 goes in first, so the green line is queued after the red one.
    for (int i = 1; i >= 0; --i) {
        for (uint32_t k = 0; k < n; ++k) {
            // A segment runs from the previous year's value to its own. The first year has no
            // predecessor and is flat: values 10 and 30 give a level piece at 10, then a rise to
            // 30.
            const int64_t from = series[i][k == 0 ? 0 : k - 1], to = series[i][k];
            picture.lines.push_back({xOf(k), yOf(from), xOf(k + 1), yOf(to), i == 1 ? kRed : kGreen});
        }
    }
    return picture;
}

void UIF_Charts::PlaceAndLabelChart(UifControl*) {
    Dialog* dialog = PlaceInGameWindow(kChartsLayout);
    if (!dialog)
        return;
    if (auto* plot = dialog->GetControlAs<User>(kPlot))
        plot->SetDrawHandler(DrawOpenChart);
    SetTextWidget(dialog, kLegend0, ChartsText(0));
    SetTextWidget(dialog, kLegend1, ChartsText(1));
}

// The handler is static and looks the window up at each call, so it holds no pointer to a window
// that may have closed.
void UIF_Charts::DrawOpenChart(int32_t layer) {
    if (UIF_Charts* charts = OpenInGameWindow<UIF_Charts>())
        charts->DrawIncomeAndExpenses(layer);
}

void UIF_Charts::DrawIncomeAndExpenses(int32_t layer) {
    Dialog* dialog = DialogManager::Program().FindDialog(kChartsLayout);
    auto* plot = dialog ? dialog->GetControlAs<User>(kPlot) : nullptr;
    const GameClock* clock = GetGameClock(InGameWorld());
    if (!plot || !clock)
        return;
    plot->Show();
    const UiRect r = plot->GetLayoutRecord().Rect;
    const Player* player = GetCurrentPlayer(InGameWorld());
    // Without a player the statistics are null and StatisticsValue supplies zeros, so the frame
    // and its labels still appear.
    const ChartPicture picture =
        ComputeChart(RulesOf(InGameWorld()).StartYear, clock->GetCurrentYear(), r.left, r.top, r.right,
                     r.bottom, StatisticsValue, player ? player->GetStatistics() : nullptr);
    for (const ChartPicture::Line& line : picture.lines)
        Engine::QueueLine(layer, line.colour, line.x1, line.y1, line.x2, line.y2, 1);
    // The labels take the rounded limits that scaled the lines, so numbers and lines agree.
    SetTextWidget(dialog, kTop, FormatNumber(picture.maximum));
    SetTextWidget(dialog, kBottom, FormatNumber(picture.minimum));
    SetTextWidget(dialog, kFirst, std::to_string(picture.firstYear));
    SetTextWidget(dialog, kLast, std::to_string(picture.lastYear));
    // Only finished years are drawn: in a company's first year the frame
    // says so instead of staying blank.
    SetTextWidget(dialog, kNoYearYet, picture.years == 0 ? ChartsText(2) : std::string());
    // Each legend name has a short bar of its line's colour at its left.
    for (const auto& [n, colour] : {std::pair{kLegend0, kGreen}, std::pair{kLegend1, kRed}}) {
        if (const auto* legend = dialog->GetControlAs<Text>(n)) {
            const UiRect t = legend->GetLayoutRecord().Rect;
            const int32_t y = (t.top + t.bottom) / 2;
            // With the name's left edge at 100, the bar runs from 82 to 94 at the name's middle
            // height.
            Engine::QueueLine(layer, colour, t.left - kSwatchGap - kSwatchLength, y, t.left - kSwatchGap, y,
                              kSwatchWidth);
        }
    }
}

void UIF_Charts::CloseAndReleasePanelButton(UifControl*) {
    // The window is gone once closed, so what follows must not use its members; the release is a
    // static call.
    CloseThisWindow();
    UIF_Panel::ReleaseActiveButton();
}

void RegisterChartsWindow(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {
        {"Init", &RunOnOpenWindow<UIF_Charts, &UIF_Charts::PlaceAndLabelChart>},
        {"Close", &RunOnOpenWindow<UIF_Charts, &UIF_Charts::CloseAndReleasePanelButton>},
        {"Cancel", &RunOnOpenWindow<UIF_Charts, &UIF_Charts::CloseAndReleasePanelButton>},
    };
    registry.RegisterTable("UIF_Charts", handlers);
    RegisterInGameWindowClass<UIF_Charts>("UIF_Charts");
}
