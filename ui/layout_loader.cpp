// The layout loader of the dialog manager: makes a dialog's widgets from a
// planned layout, pairs partners, places the dialog in the middle of the
// screen, binds the handlers and calls the Init handler.
#include "ui/dialog_manager.h"

#include "engine/asset_log.h"
#include "ui/layout_files.h"
#include "ui/widgets/button.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/scroll_bar.h"
#include "ui/widgets/spin_menu.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/tab.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tree_list_box.h"
#include "ui/widgets/user_view.h"

#include <algorithm>

namespace {

// The first widget made so far with this Id and one of the keywords, in
// the keywords' order.
// Among the tab's page when one is loading, else among the dialog's widgets.
template <size_t N>
UifControl* FindPartner(const Dialog& dialog, const Tab* container, int32_t id,
                        const std::array<std::string_view, N>& keywords) {
    // The outer loop runs over the keywords, so keyword order beats file order: with
    // kScrollBarKeywords, a "ScrollBar" is returned even when a "ScrollBarHI" with the same Id was
    // made earlier.
    for (std::string_view keyword : keywords) {
        if (UifControl* found =
                container ? container->FindChild(id, keyword) : dialog.FindControl(id, keyword))
            return found;
    }
    // No partner so far is a normal result. Where both sides know each other, the widget that
    // comes later in the file finds the earlier one and makes the link for both.
    return nullptr;
}

// Gives the widget its names, dialog and partners.
void InitWidget(UifControl* widget, const LayoutWidget& planned, const std::string& className,
                const std::string& layoutName, Dialog* dialog, const Tab* container) {
    // Partners are matched by sharing this Id; the position of the widgets on the dialog plays no
    // part.
    const int32_t id = planned.record.Id;
    auto partner = [&](const auto& keywords) { return FindPartner(*dialog, container, id, keywords); };
    // The first cast that fits decides, so a widget class derived from another one here must be
    // tested before its base.
    if (auto* button = dynamic_cast<Button*>(widget)) {
        button->Init(className, layoutName, dialog, partner(kComboKeywords));
    } else if (auto* bar = dynamic_cast<StatusBar*>(widget)) {
        bar->Init(className, layoutName, dialog);
    } else if (auto* user = dynamic_cast<User*>(widget)) {
        user->Init(className, layoutName, dialog);
    } else if (auto* view = dynamic_cast<View*>(widget)) {
        view->Init(className, layoutName, dialog);
    } else if (auto* text = dynamic_cast<Text*>(widget)) {
        text->Init(className, layoutName, dialog);
    } else if (auto* edit = dynamic_cast<Edit*>(widget)) {
        edit->Init(className, layoutName, dialog);
    } else if (auto* list = dynamic_cast<ListBox*>(widget)) {
        // Finds a bar only if its line came before the list's. For a bar that comes later this is
        // null, and the ScrollBar branch looks for the list instead.
        auto* scrollBar = dynamic_cast<ScrollBar*>(partner(kScrollBarKeywords));
        list->InitFromLayout(true, className, layoutName, dialog, planned.record, scrollBar);
        // The list's own line was passed above with true and the names. Each further line with its
        // Id adds a slot with false, empty names and no bar, so the names and the partner are
        // given once.
        for (const UifLayoutRecord& slot : planned.rowSlots)
            list->InitFromLayout(false, {}, {}, dialog, slot, nullptr);
        // The bar above the list follows it from now on.
        if (scrollBar)
            scrollBar->Bind(list);
    } else if (auto* scrollBar = dynamic_cast<ScrollBar*>(widget)) {
        // The reverse of the list branch: here the list or tree came first in the file, and the
        // bar receives it through Init.
        scrollBar->Init(className, layoutName, dialog, dynamic_cast<ListBox*>(partner(kListKeywords)),
                        dynamic_cast<TreeListBox*>(partner(kTreeKeywords)));
    } else if (auto* scrollButton = dynamic_cast<ScrollBtn*>(widget)) {
        // A scroll button can serve a list or a tree and may also have a bar, so all three are
        // looked up and then linked to each other before the button's own Init.
        auto* partnerList = dynamic_cast<ListBox*>(partner(kListKeywords));
        auto* tree = dynamic_cast<TreeListBox*>(partner(kTreeKeywords));
        auto* partnerBar = dynamic_cast<ScrollBar*>(partner(kScrollBarKeywords));
        if (partnerList)
            partnerList->AttachScrollControl(scrollButton, partnerBar);
        if (tree)
            tree->BindScrollButton(scrollButton, partnerBar);
        if (partnerBar) {
            partnerBar->Bind(partnerList);
            if (tree)
                partnerBar->BindTree(tree);
        }
        scrollButton->Init(className, layoutName, dialog, partnerBar, partnerList, tree);
    } else if (auto* tree = dynamic_cast<TreeListBox*>(widget)) {
        // Linked both ways: the tree gets the bar through Init, and the bar is then bound to the
        // tree. A bar made after the tree finds it in the ScrollBar branch.
        auto* partnerBar = dynamic_cast<ScrollBar*>(partner(kScrollBarKeywords));
        tree->Init(className, layoutName, dialog, partnerBar);
        if (partnerBar)
            partnerBar->BindTree(tree);
    } else if (auto* spin = dynamic_cast<Spin*>(widget)) {
        spin->Init(className, layoutName, dialog);
    } else if (auto* menu = dynamic_cast<Menu*>(widget)) {
        menu->Init(className, layoutName, dialog);
    } else if (auto* combo = dynamic_cast<ComboBox*>(widget)) {
        combo->Init(className, layoutName, dialog, dynamic_cast<ListBox*>(partner(kListKeywords)),
                    dynamic_cast<TreeListBox*>(partner(kTreeKeywords)));
    } else if (auto* tab = dynamic_cast<Tab*>(widget)) {
        tab->Init(className, layoutName, dialog);
    }
}

// The records whose handler names are bound: every row slot of a list.
void CollectRecords(UifControl* control, std::vector<const UifLayoutRecord*>& records) {
    // A list contributes one record per row, because each of its lines can name its own handlers.
    // The pointers are used later by BindHandlers, so rows must not be added or removed in
    // between.
    if (auto* list = dynamic_cast<ListBox*>(control)) {
        for (const ListBoxRow& row : list->GetRows())
            records.push_back(&row.record);
    } else {
        records.push_back(&control->GetLayoutRecord());
    }
}

// A widget of the kind, not yet initialised; null for a kind this program
// does not make.
std::unique_ptr<UifControl> MakeWidget(WidgetKind kind) {
    // Every kind but None has a case. A new kind needs one here and a branch in InitWidget,
    // otherwise it is refused or stays without Init.
    switch (kind) {
    case WidgetKind::Button:
        return std::make_unique<Button>();
    case WidgetKind::StatusBar:
        return std::make_unique<StatusBar>();
    case WidgetKind::User:
        return std::make_unique<User>();
    case WidgetKind::View:
        return std::make_unique<View>();
    case WidgetKind::Text:
        return std::make_unique<Text>();
    case WidgetKind::Edit:
        return std::make_unique<Edit>();
    case WidgetKind::ListBox:
        return std::make_unique<ListBox>();
    case WidgetKind::ScrollBar:
        return std::make_unique<ScrollBar>();
    case WidgetKind::ScrollBtn:
        return std::make_unique<ScrollBtn>();
    case WidgetKind::ComboBox:
        return std::make_unique<ComboBox>();
    case WidgetKind::Spin:
        return std::make_unique<Spin>();
    case WidgetKind::Menu:
        return std::make_unique<Menu>();
    case WidgetKind::Tab:
        return std::make_unique<Tab>();
    case WidgetKind::TreeListBox:
        return std::make_unique<TreeListBox>();
    default:
        return nullptr;
    }
}

} // namespace

bool DialogManager::LoadLayout(std::string_view name) {
    return Load(name, nullptr);
}

bool DialogManager::LoadLayoutInto(std::string_view name, Tab* tab) {
    // The tests run from left to right, so a null tab is never dereferenced and a tab without a
    // dialog loads nothing.
    return tab && tab->GetDialog() && Load(name, tab);
}

bool DialogManager::Load(std::string_view name, Tab* container) {
    const std::string base = LayoutBaseName(name);
    // The chain holds the layouts whose Init handler is running. If A's handler opens B and B's
    // handler opens A, the second A stops here instead of recursing without end. Once A's handler
    // has returned, A can be loaded again.
    if (std::find(loadChain_.begin(), loadChain_.end(), base) != loadChain_.end()) {
        LogAssetProblem("layout uif/%s.uif: opens itself while it loads", base.c_str());
        return false;
    }
    LayoutPlan plan;
    if (!LoadLayoutPlan(base, plan))
        return false;
    // Every kind is tried before anything real is made, so a refused layout leaves the tab and its
    // dialog untouched. The trial widgets are dropped at once.
    for (const LayoutWidget& widget : plan.widgets) {
        if (!MakeWidget(widget.kind)) {
            LogAssetProblem("layout uif/%s.uif: line %d: widget \"%s\" is not available", base.c_str(),
                            int(widget.lineNumber), widget.record.Keyword.c_str());
            return false;
        }
    }
    // Handlers of a page are the tab's dialog's.
    const std::string className = container ? container->GetOwnerDialogName() : base;
    // Owns a new dialog until it joins dialogs_. For a page it stays empty, and dialog points to
    // the one the tab already belongs to.
    std::unique_ptr<Dialog> made;
    Dialog* dialog = container ? container->GetDialog() : nullptr;
    if (!container) {
        made = std::make_unique<Dialog>(*this);
        made->SetName(base);
        dialog = made.get();
    }

    std::vector<const UifLayoutRecord*> records;
    for (const LayoutWidget& planned : plan.widgets) {
        std::unique_ptr<UifControl> widget = MakeWidget(planned.kind);
        widget->Record() = planned.record;
        // Runs before the widget is added below, so the partner search sees only widgets from
        // earlier lines and never the widget itself.
        InitWidget(widget.get(), planned, className, base, dialog, container);
        // Must come before the widget is moved away, since the pointer is null afterwards. The
        // move hands over ownership only; the widget keeps its address.
        CollectRecords(widget.get(), records);
        // Tabs always join the dialog, also from a page.
        if (container && planned.kind != WidgetKind::Tab)
            container->AddChild(std::move(widget));
        else
            dialog->AddControl(std::move(widget));
    }
    if (plan.hasMinimiseButton) {
        auto button = std::make_unique<Button>();
        button->Record() = plan.minimiseButton.record;
        button->Init(className, base, dialog, nullptr);
        if (container)
            container->AddChild(std::move(button));
        else
            dialog->SetMinimizeButton(std::move(button));
    }
    if (container)
        records.push_back(&container->GetLayoutRecord());
    // Runs once after the loop, when the records of all row slots and, for a page, of the tab
    // itself are together. It comes before the Init handler is called.
    BindHandlers(handlers_, *registry_, className, records);

    std::string initName;
    if (!container) {
        // Widget 0 comes from the "Dialog" line, which ReadLayoutText requires to be first. Any
        // non-zero Value2 there makes the dialog modal.
        dialog->SetModal(plan.widgets[0].record.Value2 != 0);
        // The frame keeps its file position as its face offset and is
        // centred; the other widgets, given relative to the dialog, follow
        // its corner.
        UifControl* frame = dialog->GetControl(0);
        // A reference into the frame's own record, so the assignment below moves the frame itself.
        // The old corner has to be read as the face offset before that.
        UiRect& rect = frame->Record().Rect;
        if (auto* button = dynamic_cast<Button*>(frame))
            button->SetFaceOffset({rect.left, rect.top});
        // On a screen of 0, 0, 800, 600 the centre is 400, 300. A frame whose Width() is 301 and
        // Height() 200 gives hw 150 and hh 100, so rect becomes 250, 200, 550, 400; halving drops
        // the odd pixel.
        const int32_t cx = (screen_.left + screen_.right) / 2, cy = (screen_.top + screen_.bottom) / 2;
        const int32_t hw = rect.Width() / 2, hh = rect.Height() / 2;
        rect = {cx - hw, cy - hh, cx + hw, cy + hh};
        // Starts at 1 because the frame is already in place; moving it again would shift it twice.
        for (int32_t i = 1; i < dialog->GetControlCount(); ++i)
            dialog->GetControl(i)->MoveBy(rect.left, rect.top);
        // The minimise button is kept outside the numbered controls, so the loop above does not
        // reach it.
        if (UifControl* minimise = dialog->GetMinimizeButton())
            minimise->MoveBy(rect.left, rect.top);
        initName = frame->GetLayoutRecord().Handler;
        // The dialog is in dialogs_ before its Init handler is called below. The raw dialog and
        // frame pointers stay valid, as only the ownership moves.
        dialogs_.push_back(std::move(made));
    } else if (UifControl* first = container->GetChild(0)) {
        // For a page, the tab's child 0 names the Init handler. Tabs on the page are not counted,
        // since they joined the dialog.
        initName = first->GetLayoutRecord().Handler;
    }
    noLayoutYet_ = false;
    // The Init handler may load further layouts; this one is on the chain.
    loadChain_.push_back(base);
    // A name without a handler is skipped, and the layout still counts as loaded.
    if (UiHandler init = handlers_.Entry(className, initName))
        init(nullptr);
    // Matches the push above. Nested loads take off their own names first, so the last entry is
    // this layout again; a return added between the two would block this layout from loading
    // later.
    loadChain_.pop_back();
    inputConsumed_ = true;
    return true;
}
