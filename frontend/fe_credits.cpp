/*
 * Shows the credits as a heading and a sequence of timed pages. The "Init" handler restarts the
 * paging and fills the heading; from then on each step asks the paging whether a page is due. The
 * paging answers with a table row or with 0, and a row's text and picture are put into the open
 * dialog. The paging state belongs to the screen, while the dialog is looked up by its layout name
 * at each use.
 */
#include "frontend/fe_credits.h"

#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "ingame/in_game_windows.h"
#include "platform/clock.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/text.h"
#include "ui/widgets/user_view.h"
#include "world/data_text.h"

namespace {

constexpr const char* kLayout = "FE_Credits";
constexpr int32_t kHeading = 1;
constexpr int32_t kPicture = 2;
constexpr int32_t kPageText = 3;

std::string CreditsText(int32_t row) {
    return ScreenText<FE_CreditsTable>(row);
}

// The rows 0, 1, ... that the table holds without a gap.
int32_t CreditsRowCount() {
    // The count includes the heading: rows 0 to 4 give 5, so pages 1 to 4. Rows after a gap are
    // not reached.
    int32_t rows = 0;
    while (FE_CreditsTable::Find(rows))
        ++rows;
    return rows;
}

} // namespace

int32_t CreditsPaging::Turn(uint32_t now, int32_t rows) {
    if (rows < 2)
        return 0;
    // The unsigned difference stays right when the millisecond counter wraps: turned at 0xFFFFFF00
    // and now 0x00000100 gives 512. At exactly 3000 the page still stays.
    if (started && now - turnedAt <= kCreditsPageMs)
        return 0;
    started = true;
    turnedAt = now;
    // With 4 rows the pages run 1, 2, 3, and then 4 wraps to 1, so the heading's row 0 is never
    // returned as a page.
    if (++page >= rows)
        page = 1;
    return page;
}

bool FE_Credits::Step() {
    const int32_t page = paging_.Turn(plat::Clock::Millis(), CreditsRowCount());
    if (page == 0)
        return true;
    Dialog* dialog = DialogManager::Program().FindDialog(kLayout);
    if (!dialog)
        return true;
    if (Text* text = dialog->GetControlAs<Text>(kPageText))
        text->SetText(CreditsText(page));
    if (View* picture = dialog->GetControlAs<View>(kPicture)) {
        std::string image;
        // A page without a file name leaves the picture of the page before it.
        if (FE_CreditsTable::GetFilename(page, &image))
            picture->SetBackgroundImage(image);
    }
    return true;
}

void FE_Credits::ShowHeading(UifControl*) {
    paging_.Start();
    Dialog* dialog = DialogManager::Program().FindDialog(kLayout);
    if (!dialog)
        return;
    if (Text* heading = dialog->GetControlAs<Text>(kHeading))
        heading->SetText(CreditsText(0));
}

void FE_Credits::ReturnToMenu(UifControl* control) {
    FrontEndCancel(control);
}

void RegisterCreditsHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {{"Init", &RunOnOpenWindow<FE_Credits, &FE_Credits::ShowHeading>},
                                     {"Cancel", &RunOnOpenWindow<FE_Credits, &FE_Credits::ReturnToMenu>}};
    registry.RegisterTable(kLayout, handlers);
}
