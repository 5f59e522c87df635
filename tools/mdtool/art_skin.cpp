#include "tools/mdtool/art_skin.h"

#include <tuple>

namespace mdtool::art {
namespace {

// Shades of the skin: a blue-grey panel, gold highlights.
constexpr uint32_t kPanel = 0xFF2E3A48, kPanelLight = 0xFF4A5C70, kPanelDark = 0xFF1A222C;
constexpr uint32_t kFace = 0xFF506A86, kFacePressed = 0xFF3A4E64, kFaceHover = 0xFF6A88A8,
                   kFaceOff = 0xFF5A5E64;
constexpr uint32_t kGold = 0xFFE0B040, kWhite = 0xFFF0F0F0;
constexpr uint32_t kViewTop = 0xFF3A4858, kViewBottom = 0xFF26303C;

// The colour t of the way from a to b (t from 0 to 1).
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = float(a >> shift & 0xFF), cb = float(b >> shift & 0xFF);
        out |= uint32_t(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}

// A bevelled box filling frame n of a strip of frames h pixels high.
void Box(ArtImage& image, int32_t n, int32_t h, uint32_t fill, uint32_t light, uint32_t dark) {
    const int32_t top = n * h, w = image.Width();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = fill;
            if (y == 0 || x == 0)
                c = light;
            else if (y == h - 1 || x == w - 1)
                c = dark;
            image.Set(x, top + y, c);
        }
}

// The four looks of a face: normal, pressed, hover, disabled.
ArtImage Faces(int32_t w, int32_t h) {
    ArtImage image(w, 4 * h);
    const uint32_t fills[4] = {kFace, kFacePressed, kFaceHover, kFaceOff};
    for (int32_t n = 0; n < 4; ++n)
        Box(image, n, h, fills[n], n == 1 ? kPanelDark : kPanelLight, n == 1 ? kPanelLight : kPanelDark);
    return image;
}

void Triangle(ArtImage& image, int32_t n, int32_t size, bool up, uint32_t colour) {
    const float top = float(n * size), s = float(size);
    const std::vector<Point> shape =
        up ? std::vector<Point>{{s / 2, top + 4}, {s - 4, top + s - 5}, {4, top + s - 5}}
           : std::vector<Point>{{4, top + 5}, {s - 4, top + 5}, {s / 2, top + s - 4}};
    image.FillPolygon(shape, colour);
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintInterfaceSkin() {
    std::vector<std::pair<std::string, ArtImage>> images;
    auto add = [&](const char* name, ArtImage image) {
        images.emplace_back(std::string("gfx_uif/") + name, std::move(image));
    };

    ArtImage dialog(560, 420);
    Box(dialog, 0, 420, kPanel, kPanelLight, kPanelDark);
    add("ui_dialog.tga", std::move(dialog));

    ArtImage title(560, 48);
    Box(title, 0, 24, 0xFF24548C, kPanelLight, kPanelDark);
    Box(title, 1, 24, 0xFF3C4650, kPanelLight, kPanelDark);
    add("ui_title.tga", std::move(title));

    ArtImage small = Faces(16, 16);
    for (int32_t n = 0; n < 4; ++n)
        for (int32_t i = 4; i < 12; ++i) {
            small.Set(i, n * 16 + i, kWhite);
            small.Set(15 - i, n * 16 + i, kWhite);
        }
    add("ui_button_small.tga", std::move(small));
    add("ui_button.tga", Faces(120, 30));

    // Check boxes: empty, pressed checked, hover, disabled, checked,
    // pressed empty, checked hover, disabled checked.
    ArtImage box(16, 128);
    const uint32_t boxFills[8] = {kFace, kFacePressed, kFaceHover, kFaceOff,
                                  kFace, kFacePressed, kFaceHover, kFaceOff};
    const bool checks[8] = {false, true, false, false, true, false, true, true};
    for (int32_t n = 0; n < 8; ++n) {
        Box(box, n, 16, boxFills[n], kPanelLight, kPanelDark);
        if (checks[n])
            box.FillPolygon({{3, float(n * 16) + 8},
                             {6, float(n * 16) + 11},
                             {13, float(n * 16) + 4},
                             {13, float(n * 16) + 6},
                             {6, float(n * 16) + 13},
                             {3, float(n * 16) + 10}},
                            kGold);
    }
    add("ui_checkbox.tga", std::move(box));

    ArtImage edit(240, 88);
    const uint32_t editFills[4] = {0xFF101820, 0xFF182838, 0xFF142030, 0xFF303030};
    for (int32_t n = 0; n < 4; ++n)
        Box(edit, n, 22, editFills[n], kPanelDark, kPanelLight);
    add("ui_edit.tga", std::move(edit));
    add("ui_caret.tga", ArtImage(2, 16, kGold));

    ArtImage bar(240, 16);
    Box(bar, 0, 16, kPanelDark, kPanelDark, kPanelLight);
    add("ui_bar.tga", std::move(bar));
    ArtImage fill(240, 16);
    Box(fill, 0, 16, 0xFF3C9040, 0xFF60C060, 0xFF206020);
    add("ui_bar_fill.tga", std::move(fill));

    ArtImage track(16, 96);
    Box(track, 0, 96, kPanelDark, kPanelDark, kPanelLight);
    add("ui_track.tga", std::move(track));
    // Knob pieces of 14 x 6: head, middle and tail, four looks each.
    ArtImage knob(14, 72);
    const uint32_t knobFills[4] = {kFace, kFacePressed, kFaceHover, kFaceOff};
    for (int32_t piece = 0; piece < 3; ++piece)
        for (int32_t look = 0; look < 4; ++look) {
            const int32_t n = piece * 4 + look, top = n * 6;
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 14; ++x) {
                    const bool edge = x == 0 || x == 13 || (piece == 0 && y == 0) || (piece == 2 && y == 5);
                    knob.Set(x, top + y, edge ? kPanelLight : knobFills[look]);
                }
        }
    add("ui_knob.tga", std::move(knob));

    ArtImage up = Faces(16, 16), down = Faces(16, 16);
    for (int32_t n = 0; n < 4; ++n) {
        Triangle(up, n, 16, true, kWhite);
        Triangle(down, n, 16, false, kWhite);
    }
    add("ui_arrow_up.tga", std::move(up));
    add("ui_arrow_down.tga", std::move(down));

    // List rows: normal, selected, hover, disabled.
    ArtImage row(224, 96);
    const uint32_t rowFills[4] = {0xFF222C38, 0xFF5A4818, 0xFF30404E, 0xFF2A2A2A};
    for (int32_t n = 0; n < 4; ++n)
        Box(row, n, 24, rowFills[n], rowFills[n], kPanelDark);
    add("ui_row.tga", std::move(row));
    // The rows of the save and building lists, wide enough for a name, a
    // year and a date.
    ArtImage wideRow(400, 96);
    for (int32_t n = 0; n < 4; ++n)
        Box(wideRow, n, 24, rowFills[n], rowFills[n], kPanelDark);
    add("BuildingSchedule_listbox.tga", std::move(wideRow));
    // The rows of the vehicle trees and the open and closed marks of a
    // group (a triangle down and one to the right).
    ArtImage treeRow(240, 96);
    for (int32_t n = 0; n < 4; ++n)
        Box(treeRow, n, 24, rowFills[n], rowFills[n], kPanelDark);
    add("treelistbox_bg.tga", std::move(treeRow));
    ArtImage opened(24, 96), closed(24, 96);
    for (int32_t n = 0; n < 4; ++n) {
        Triangle(opened, n, 24, false, kGold);
        const float top = float(n * 24);
        closed.FillPolygon({{8, top + 5}, {19, top + 12}, {8, top + 19}}, kGold);
    }
    add("00_opened.tga", std::move(opened));
    add("00_closed.tga", std::move(closed));
    add("ui_combo.tga", Faces(160, 24));

    ArtImage spinTrack(200, 40);
    for (int32_t n = 0; n < 2; ++n) {
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 200; ++x)
                spinTrack.Set(x, n * 20 + y, y >= 8 && y < 12 ? (n == 0 ? kGold : kFaceOff) : 0x40000000);
    }
    add("ui_spin_track.tga", std::move(spinTrack));
    add("ui_spin_knob.tga", Faces(10, 16));
    add("ui_tab.tga", Faces(80, 24));

    // The ground of a view: a sunken panel, lighter at its top, that its
    // view stretches over itself (the size of the new-model news' view, so
    // its picture's ground is drawn one to one). Its rim is two pixels
    // wide, so that stretched or squeezed it stays round every side.
    constexpr int32_t kViewW = 100, kViewH = 60;
    ArtImage view(kViewW, kViewH);
    for (int32_t y = 0; y < kViewH; ++y)
        for (int32_t x = 0; x < kViewW; ++x) {
            const float t = float(y) / float(kViewH - 1);
            uint32_t c = Mix(kViewTop, kViewBottom, t);
            if (x < 2 || y < 2)
                c = kPanelDark;
            else if (x >= kViewW - 2 || y >= kViewH - 2)
                c = kPanelLight;
            view.Set(x, y, c);
        }
    add("ui_view.tga", std::move(view));

    // The tooltip box: nine cells of 6 x 6, corners, edges and the middle.
    ArtImage tip(6, 54);
    for (int32_t n = 0; n < 9; ++n)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                const bool edge = (n / 3 == 0 && y == 0) || (n / 3 == 2 && y == 5) ||
                                  (n % 3 == 0 && x == 0) || (n % 3 == 2 && x == 5);
                tip.Set(x, n * 6 + y, edge ? kGold : 0xE0101820);
            }
    add("ui_tooltip.tga", std::move(tip));

    // The in-game bars: the control bar across the bottom and the panel, a
    // column of buttons standing on its left end.
    ArtImage controlBar(1024, 58);
    Box(controlBar, 0, 58, kPanel, kPanelLight, kPanelDark);
    add("ui_controlbar.tga", std::move(controlBar));
    ArtImage panel(48, 312);
    Box(panel, 0, 312, kPanel, kPanelLight, kPanelDark);
    add("ui_panel.tga", std::move(panel));
    ArtImage news(440, 300);
    Box(news, 0, 300, kPanel, kPanelLight, kPanelDark);
    add("ui_news.tga", std::move(news));
    // The in-game windows' frames, each the size of its window. The minimap
    // window has none: its picture is drawn straight onto the map.
    const struct {
        const char* name;
        int32_t w, h;
    } windows[] = {{"ui_popup.tga", 380, 200},           {"ui_popup_vehicle.tga", 380, 260},
                   {"ui_playerinfo.tga", 440, 400},      {"ui_options.tga", 320, 230},
                   {"ui_minimap_options.tga", 320, 260}, {"ui_rename.tga", 320, 120},
                   {"ui_charts.tga", 520, 320},          {"ui_premenu2.tga", 48, 68},
                   {"ui_premenu3.tga", 48, 96},          {"ui_premenu6.tga", 48, 180},
                   {"ui_premenu7.tga", 48, 208},         {"ui_premenu8.tga", 48, 236},
                   {"ui_options_menu.tga", 140, 196},    {"ui_loadsave.tga", 440, 384},
                   {"ui_sound.tga", 320, 190},           {"ui_retire.tga", 420, 320},
                   {"ui_bilanz.tga", 560, 460},          {"ui_buildings.tga", 360, 372},
                   {"ui_schedule.tga", 560, 290},        {"ui_lineschedule.tga", 440, 200},
                   {"ui_buyvehicle.tga", 620, 430},      {"ui_construct_track.tga", 536, 134},
                   {"ui_construct_road.tga", 536, 106},  {"ui_construct_other.tga", 320, 130},
                   {"ui_update_station.tga", 320, 160},  {"ui_message.tga", 420, 190},
                   {"ui_progress.tga", 420, 120},        {"ui_highscore.tga", 600, 520}};
    for (const auto& window : windows) {
        ArtImage image(window.w, window.h);
        Box(image, 0, window.h, kPanel, kPanelLight, kPanelDark);
        add(window.name, std::move(image));
    }
    // Toggle faces in the eight looks of a check box; the checked looks
    // carry a gold rim.
    // The wide one is for choices as long as the mission difficulties',
    // whose rims a stretched small face would draw as broad strips.
    const uint32_t toggleFills[8] = {kFace,        kFacePressed, kFaceHover, kFaceOff,
                                     kFacePressed, kFacePressed, kFaceHover, kFaceOff};
    for (const auto& [name, w, h] :
         {std::tuple{"ui_toggle.tga", 44, 24}, std::tuple{"ui_toggle_wide.tga", 360, 30}}) {
        ArtImage toggle(w, 8 * h);
        for (int32_t n = 0; n < 8; ++n) {
            const bool on = checks[n];
            Box(toggle, n, h, toggleFills[n], on ? kGold : kPanelLight, on ? kGold : kPanelDark);
        }
        add(name, std::move(toggle));
    }
    return images;
}

} // namespace mdtool::art
