// The interface's share of a frame: loading every shipped layout (beside
// reading the same files), and one frame of 20 open dialogs whose lists hold
// 10 000 rows each (beside the bare draw calls such a frame makes).
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/list_box.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Measures as the engine would and counts the draws instead of queueing them.
class CountingPainter : public UiPainter {
public:
    bool ImageSize(std::string_view image, int32_t frames, UiImageSize& size) override {
        // Fails for an unnamed image or one without frames; any other name gets the same size, so
        // no picture file is opened for measuring.
        if (image.empty() || frames < 1)
            return false;
        size = {64, 24};
        return true;
    }
    uint32_t ImagePixel(std::string_view, int32_t, int32_t, const UiRect& placed, UiPoint point) override {
        // Every image counts as solid: opaque inside its placed rectangle, transparent outside it.
        return placed.Contains(point) ? 0xFF000000u : 0;
    }
    void DrawImageFrame(int32_t, std::string_view, int32_t, int32_t, const UiRect&, uint32_t) override {
        ++draws;
    }
    void DrawImageRegion(int32_t, std::string_view, int32_t, const UiRect&, const UiRect&,
                         uint32_t) override {
        ++draws;
    }
    void DrawText(int32_t, int32_t, UiPoint, uint32_t, std::string_view text) override {
        draws += 1 + text.empty();
    }
    // A fixed seven units per byte, so "Row 12 of the list" with its 18 characters measures 126.
    int32_t TextWidth(int32_t, std::string_view text) override { return int32_t(text.size()) * 7; }
    int32_t TextHeight(int32_t) override { return 12; }
    void FillRect(int32_t, const UiRect&, uint32_t) override { ++draws; }
    // Runs on for the painter's whole life and is not reset between frames, so readers must
    // account for every frame drawn.
    int64_t draws = 0;
};

std::vector<std::string> ShippedLayouts() {
    std::vector<std::string> names;
    // Takes every entry of the directory, in no particular order, and keeps the name without its
    // extension; the reading run adds ".uif" again.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(MD_SOURCE_DIR) + "/gamedata/uif"))
        names.push_back(entry.path().stem().string());
    return names;
}

void Mount() {
    // The static's initializer runs once per process, so the source and the virtual directory are
    // registered a single time however many benchmarks call this.
    static const bool mounted = [] {
        RegisterStandardSourceTypes();
        VfsAddSource("file", std::string(MD_SOURCE_DIR) + "/gamedata");
        VfsAddVirtualDir("uif", "uif");
        return true;
    }();
    (void)mounted;
}

void ReferenceReadShippedLayouts(benchmark::State& state) {
    Mount();
    const std::vector<std::string> names = ShippedLayouts();
    for (auto _ : state) {
        for (const std::string& name : names) {
            RefPtr<VfsFile> file = VfsOpen("uif/" + name + ".uif", kAccessRead, kOpenExisting);
            // A file that fails to open gives an empty buffer and is skipped, without stopping the
            // run.
            std::string text(file ? file->Size() : 0, '\0');
            if (file)
                file->Read(uint32_t(text.size()), text.data(), nullptr);
            benchmark::DoNotOptimize(text.data());
        }
    }
}
BENCHMARK(ReferenceReadShippedLayouts)->Unit(benchmark::kMicrosecond);

void LoadShippedLayouts(benchmark::State& state) {
    Mount();
    const std::vector<std::string> names = ShippedLayouts();
    CountingPainter painter;
    MouseInput mouse;
    HandlerRegistry registry;
    for (auto _ : state) {
        // A new manager per pass keeps layouts from piling up across iterations; its construction
        // and destruction are therefore part of the measured time.
        DialogManager manager(mouse);
        manager.SetPainter(&painter);
        manager.SetRegistry(&registry);
        for (const std::string& name : names)
            benchmark::DoNotOptimize(manager.LoadLayout(name));
    }
}
BENCHMARK(LoadShippedLayouts)->Unit(benchmark::kMicrosecond);

// Twenty demonstration dialogs, every list filled with 10 000 rows.
struct Desk {
    CountingPainter painter;
    MouseInput mouse;
    HandlerRegistry registry;
    // Declared last because it is built on the mouse and later given pointers to the painter and
    // registry; members are destroyed in reverse order, so it goes before all three.
    DialogManager manager{mouse};

    Desk() {
        Mount();
        manager.SetPainter(&painter);
        manager.SetRegistry(&registry);
        manager.SetScreenSize(1024, 768);
        for (int d = 0; d < 20; ++d) {
            manager.LoadLayout("UIF_WidgetDemo");
            // The dialog on top is taken to be the one just loaded, so each pass fills its own
            // copy's lists.
            Dialog* dialog = manager.GetTopDialog();
            for (int32_t i = 0; i < dialog->GetControlCount(); ++i) {
                if (auto* list = dialog->GetControlAs<ListBox>(i)) {
                    for (int r = 0; r < 10000; ++r) {
                        ListRowTexts row;
                        row.text = "Row " + std::to_string(r) + " of the list";
                        list->AddRow(row);
                    }
                }
            }
        }
        mouse.RecordMove({400, 300}, 0);
    }
    // One whole interface frame: the input snapshot comes before the update that works from it,
    // and the mouse events are consumed only after drawing, ready for the next frame.
    void Frame() {
        manager.TakeInputSnapshot();
        manager.UpdateDialogs();
        manager.DrawDialogs();
        mouse.ConsumeMouseEvents();
    }
};

void FrameOfTwentyDialogs(benchmark::State& state) {
    Desk desk;
    // An untimed first frame keeps one-off work out of the measurement. Its draws still land in
    // the painter's counter.
    desk.Frame();
    for (auto _ : state)
        desk.Frame();
    // The extra one stands for the untimed frame: after 99 timed passes the total covers 100
    // frames.
    state.counters["draws"] = double(desk.painter.draws) / double(state.iterations() + 1);
}
BENCHMARK(FrameOfTwentyDialogs)->Unit(benchmark::kMicrosecond);

// The same number of draw calls, made directly.
void ReferenceDrawCallsOfTheFrame(benchmark::State& state) {
    Desk desk;
    desk.Frame();
    // The count comes from a single first frame, not from the average that the dialog benchmark
    // reports.
    const int64_t draws = desk.painter.draws;
    CountingPainter counting;
    UiPainter* painter = &counting;
    // Hides which object the pointer refers to, so the compiler must keep the calls virtual, as
    // they are for the dialogs, instead of inlining the counter's increment.
    benchmark::DoNotOptimize(painter);
    for (auto _ : state) {
        for (int64_t i = 0; i < draws; ++i)
            painter->DrawImageFrame(0, "ui_row.tga", 4, 0, {0, 0, 10, 10}, 0xFFFFFFFF);
        // Makes the counter's writes count as observed after each pass, so the loop cannot be
        // folded into one addition.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ReferenceDrawCallsOfTheFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
