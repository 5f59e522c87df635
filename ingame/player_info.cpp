/*
 * Lists the companies on four buttons, shows the chosen one's figures and lets the local player
 * buy it. ListCompanies runs first and maps the buttons to company slots; TakeChosenCompany then
 * records only which button is checked, and Step rebuilds the lists, emblem, title and Buy button
 * from that state. BuyChosenCompany posts a command instead of changing the world itself, and
 * relies on Step having enabled or disabled Buy beforehand.
 */
#include "ingame/player_info.h"
#include "ingame/in_game_windows.h"

#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "engine/graphic_sets.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/panel.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "ui/widgets/user_view.h"
#include "world/data_text.h"
#include "world/player.h"
#include "world/player_statistics.h"

#include <algorithm>

namespace {

constexpr const char* kPlayerInfoLayout = "UIF_PlayerInfo.uif";
constexpr int32_t kFirstButton = 1, kButtonCount = 4;
constexpr int32_t kPlayerInfoTitle = 5, kEmblemView = 6, kTexts = 7, kValues = 11, kBuy = 15;
// The company emblems: icons of this frame, numbered by the company's
// graphic number, in its colour.
constexpr int32_t kIconKind = 12, kEmblemFrame = 91, kButtonEmblemFrame = 92;
constexpr uint32_t kPlayerInfoCompanySlots = 4;

std::string UiText(int32_t row) {
    return ScreenText<UIF_PlayerInfoTable>(row);
}

Dialog* ThePlayerInfo() {
    return DialogManager::Program().FindDialog(kPlayerInfoLayout);
}

Button* CompanyButton(Dialog* dialog, int32_t i) {
    return dialog ? dialog->GetControlAs<Button>(kFirstButton + i) : nullptr;
}

// The company's emblem of the frame in its colour; empty where the game
// data has none.
std::string EmblemOf(const Player* company, int32_t frame) {
    if (!company)
        return {};
    // The colour is selected first because GetFilePattern takes no colour argument. The cap keeps
    // the cast to uint8_t from wrapping: an index of 300 becomes 254, not 44.
    GraphicSets::SelectColour(uint8_t(std::min<uint32_t>(company->GetColourIndex(), 254)));
    std::string name = GraphicSets::GetFilePattern(kIconKind, company->GetGraphicNumber(), frame, 0);
    UiImageSize size;
    // ImageSize serves here as the test that the image exists; the measured size itself is
    // dropped.
    return DialogManager::Program().Painter().ImageSize(name, 1, size) ? name : std::string();
}

} // namespace

// Buttons without a company are disabled; the others show its small emblem.
void UIF_PlayerInfo::DisableEmptyButtons(Dialog* dialog) const {
    for (int32_t i = 0; i < kButtonCount; ++i) {
        if (Button* button = CompanyButton(dialog, i)) {
            const int32_t slot = slots_.slots[size_t(i)];
            if (slot < 0) {
                // TakeChosenCompany skips disabled buttons, so an empty slot cannot become the
                // selected one.
                button->Uncheck();
                button->Disable();
                button->SetIcon({}, 1);
            } else {
                button->Enable();
                button->SetIcon(EmblemOf(GetPlayer(InGameWorld(), uint32_t(slot)), kButtonEmblemFrame), 1);
            }
        }
    }
    // Both callers set selected to 0 before calling, so the first button is checked to match it.
    if (Button* first = CompanyButton(dialog, 0)) {
        first->CheckQuiet();
        dialog->UncheckRadioGroup(first);
    }
}

const Player* UIF_PlayerInfo::ShownCompany() const {
    // The selection is -1 until ListCompanies has run, and the slot of a company just bought is
    // -1; both are tested before they are used as an index.
    if (slots_.selected < 0 || slots_.selected >= kButtonCount)
        return nullptr;
    const int32_t slot = slots_.slots[size_t(slots_.selected)];
    return slot >= 0 ? GetPlayer(InGameWorld(), uint32_t(slot)) : nullptr;
}

namespace {

// Adds a row to both lists at once, so that a text and its value keep the same row number. Blank
// spacer rows must go through here too.
void AddPair(ListBox* texts, ListBox* values, const std::string& text, const std::string& value) {
    ListRowTexts row;
    row.text = text;
    texts->AddRow(row);
    row.text = value;
    values->AddRow(row);
}

} // namespace

void CompanyEmblemView::Show(View* view, const Player* company) {
    if (!view)
        return;
    // -1 stands for no company and equals the initial cache, so a first call with null skips the
    // lookup, finds name_ empty and clears the view.
    const int32_t number = company ? company->GetGraphicNumber() : -1;
    const int32_t colour = company ? int32_t(std::min<uint32_t>(company->GetColourIndex(), 254)) : -1;
    if (number != number_ || colour != colour_) {
        number_ = number;
        colour_ = colour;
        name_ = EmblemOf(company, kEmblemFrame);
    }
    UiImageSize size;
    if (name_.empty() || !DialogManager::Program().Painter().ImageSize(name_, 1, size)) {
        view->ClearImage();
        return;
    }
    view->SetImage(true, {0, 0, size.frameWidth, size.frameHeight}, name_, 0);
}

// Companies that do not exist are skipped without leaving a gap, because next advances only when a
// slot is filled. With current 2 the candidates are 3, 0 and 1; if slot 0 has no company, the
// result is {2, 3, 1, -1}. The current slot itself is entered unchecked.
std::array<int32_t, 4> PlayerInfoButtonSlots(uint32_t current) {
    std::array<int32_t, 4> slots{-1, -1, -1, -1};
    slots[0] = int32_t(current);
    size_t next = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t s = (current + 1 + i) % kPlayerInfoCompanySlots;
        if (GetPlayer(InGameWorld(), s))
            slots[next++] = int32_t(s);
    }
    return slots;
}

void UIF_PlayerInfo::ListCompanies(UifControl*) {
    Dialog* dialog = PlaceInGameWindow(kPlayerInfoLayout);
    if (!dialog)
        return;
    slots_.slots = PlayerInfoButtonSlots(GetPlayerIndex(InGameWorld(), GetCurrentPlayer(InGameWorld())));
    slots_.selected = 0;
    DisableEmptyButtons(dialog);
}

// Reads the checked state of the buttons and ignores the control passed in. If the dialog is gone
// or no enabled button is checked, the earlier selection stays.
void UIF_PlayerInfo::TakeChosenCompany(UifControl*) {
    Dialog* dialog = ThePlayerInfo();
    for (int32_t i = 0; i < kButtonCount; ++i) {
        Button* button = CompanyButton(dialog, i);
        if (button && button->IsChecked() && !button->IsDisabled()) {
            slots_.selected = i;
            return;
        }
    }
}

bool UIF_PlayerInfo::Step() {
    Dialog* dialog = ThePlayerInfo();
    if (!dialog)
        return true;
    const Player* current = GetCurrentPlayer(InGameWorld());
    const Player* shown = ShownCompany();
    // Stays false for the local company, an empty slot or no game. The query is then skipped and
    // purchasePrice_ keeps its old value, but the price row shows text 13 instead of it.
    bool canBuy = false;
    // The purchase command answers whether Buy may go ahead and what it
    // would take from the company's money (nothing while it is unlimited).
    if (const Game* game = InGameGame(); game && shown && current && shown != current) {
        const BuyPlayerCommand purchase(GetPlayerIndex(InGameWorld(), current),
                                        GetPlayerIndex(InGameWorld(), shown));
        const CommandOutcome outcome = purchase.Query(*game);
        canBuy = outcome.accepted;
        purchasePrice_ = outcome.accepted ? outcome.cost : 0;
    }
    if (Button* buy = dialog->GetControlAs<Button>(kBuy))
        canBuy ? buy->Enable() : buy->Disable();
    auto* texts = dialog->GetControlAs<ListBox>(kTexts);
    auto* values = dialog->GetControlAs<ListBox>(kValues);
    if (texts && values) {
        texts->Clear();
        values->Clear();
        if (shown) {
            const PlayerStatistics* statistics = shown->GetStatistics();
            const auto value = [&](uint32_t row, uint32_t column) {
                return statistics ? statistics->GetValue(row, column) : int64_t(0);
            };
            // The company's counts: its vehicles by group, then its stations.
            const auto count = [&](uint32_t i) {
                return statistics ? statistics->GetAccount(i) : int64_t(0);
            };
            AddPair(texts, values, UiText(1), FormatAmount(shown->GetMoney()));
            AddPair(texts, values, "", "");
            AddPair(texts, values, UiText(2), canBuy ? FormatAmount(purchasePrice_) : UiText(13));
            AddPair(texts, values, "", "");
            // Entry i is shown under text 3 + i. The last two accounts are swapped: text 8 shows
            // account 6 and text 9 shows account 5.
            const uint32_t accounts[] = {0, 1, 2, 3, 4, 6, 5};
            for (int32_t i = 0; i < 7; ++i)
                AddPair(texts, values, UiText(3 + i), FormatNumber(count(accounts[i])));
            AddPair(texts, values, "", "");
            AddPair(texts, values, UiText(10), FormatNumber(count(7)));
            AddPair(texts, values, "", "");
            // The passengers the company carried, last year and this year.
            AddPair(texts, values, UiText(11), FormatNumber(value(10, 1)));
            AddPair(texts, values, UiText(12), FormatNumber(value(10, 0)));
        }
    }
    if (auto* emblem = dialog->GetControlAs<View>(kEmblemView))
        emblem_.Show(emblem, shown);
    if (auto* title = dialog->GetControlAs<Text>(kPlayerInfoTitle))
        title->SetText(shown
                           ? FormatDatabaseText("%s - %s", {shown->GetManagerName(), shown->GetCompanyName()})
                           : std::string());
    return true;
}

void UIF_PlayerInfo::BuyChosenCompany(UifControl*) {
    Dialog* dialog = ThePlayerInfo();
    Button* buy = dialog ? dialog->GetControlAs<Button>(kBuy) : nullptr;
    Game* game = InGameGame();
    const Player* current = GetCurrentPlayer(InGameWorld());
    // Buy's disabled state carries the verdict of the last Step, so the purchase is not queried
    // again here.
    if (!buy || buy->IsDisabled() || !game || !current || slots_.selected < 0 ||
        slots_.selected >= kButtonCount || slots_.slots[size_t(slots_.selected)] < 0)
        return;
    game->Post(BuyPlayerCommand(GetPlayerIndex(InGameWorld(), current),
                                uint32_t(slots_.slots[size_t(slots_.selected)])));
    // The bought company's button is emptied at once, and the choice falls back to the local
    // company, for which the next Step disables Buy.
    slots_.slots[size_t(slots_.selected)] = -1;
    slots_.selected = 0;
    DisableEmptyButtons(dialog);
}

void UIF_PlayerInfo::CloseAndReleasePanelButton(UifControl*) {
    // Closing deletes this window; the release that follows is a static call and needs nothing of
    // it.
    CloseThisWindow();
    UIF_Panel::ReleaseActiveButton();
}
