#include "view/still_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr EngineRect kView{-50, -50, 200, 200};

StillPiece Sprite(TextureHandle texture, EngineRect rect) {
    StillPiece p;
    p.kind = 1;
    p.texture = texture;
    p.rect = rect;
    p.sort = {rect.left, rect.top, rect.right, rect.bottom};
    p.colour = 0xFFFFFFFFu;
    return p;
}

bool Covers(const std::vector<EngineRect>& rects, int32_t x, int32_t y) {
    return std::any_of(rects.begin(), rects.end(), [x, y](const EngineRect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

// Every pixel of a changed piece, before or after, lies in the rectangles
// the comparison gives, and with nothing changed there are none.
TEST(StillPictureTest, DiffFindsWhatChangedSinceTheKeptPicture) {
    const std::vector<StillPiece> before = {Sprite(1, {0, 0, 10, 10}), Sprite(2, {5, 5, 20, 20}),
                                            Sprite(3, {30, 30, 40, 40}), Sprite(4, {50, 0, 60, 10})};
    struct Case {
        const char* what;
        int32_t dx, dy; // the scroll the kept picture moved by
        std::function<void(std::vector<StillPiece>&)> change;
        std::vector<EngineRect> mustCover; // in the new picture's places
    };
    const auto moved = [](std::vector<StillPiece>& v, int32_t dx, int32_t dy) {
        for (StillPiece& p : v)
            p.rect = {p.rect.left + dx, p.rect.top + dy, p.rect.right + dx, p.rect.bottom + dy};
    };
    const Case cases[] = {
        {"nothing", 0, 0, [](auto&) {}, {}},
        {"only a scroll", 7, -3, [&](auto& v) { moved(v, 7, -3); }, {}},
        {"a piece gone", 0, 0, [](auto& v) { v.erase(v.begin() + 2); }, {{30, 30, 40, 40}}},
        {"a piece come",
         0,
         0,
         [](auto& v) {
             v.push_back(Sprite(5, {70, 70, 80, 80}));
         },
         {{70, 70, 80, 80}}},
        {"another look", 0, 0, [](auto& v) { v[3].colour = 0x80FFFFFFu; }, {{50, 0, 60, 10}}},
        {"moved on the map", 0, 0, [](auto& v) { v[3].sort[0] += 4; }, {{50, 0, 60, 10}}},
        {"two swapped", 0, 0, [](auto& v) { std::swap(v[0], v[1]); }, {{0, 0, 10, 10}}},
        {"gone while scrolling",
         4,
         4,
         [&](auto& v) {
             moved(v, 4, 4);
             v.erase(v.begin());
         },
         {{4, 4, 14, 14}}},
        {"not moved with the scroll", 4, 0, [](auto&) {}, {{4, 0, 14, 10}, {0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        StillPicture picture;
        std::vector<StillPiece> kept = before;
        picture.Keep(kept);
        std::vector<StillPiece> now = before;
        c.change(now);
        const std::vector<StillPiece> drawn = now;
        std::vector<EngineRect> dirty;
        picture.Diff(now, c.dx, c.dy, kView, dirty);
        if (c.mustCover.empty()) {
            EXPECT_TRUE(dirty.empty()) << c.what;
        }
        for (const EngineRect& r : c.mustCover)
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    ASSERT_TRUE(Covers(dirty, x, y)) << c.what << " at " << x << "," << y;
        // What was compared is kept for the next frame.
        std::vector<EngineRect> again;
        std::vector<StillPiece> same = drawn;
        picture.Diff(same, 0, 0, kView, again);
        EXPECT_TRUE(again.empty()) << c.what;
    }
}

// Pieces alike (two equal trees on one place) are matched in their order
// when the comparison looks them up: only what came is drawn again.
TEST(StillPictureTest, PiecesAlikeAreMatchedNotDrawnAgain) {
    const std::vector<StillPiece> before = {Sprite(1, {0, 0, 10, 10}), Sprite(7, {100, 100, 110, 120}),
                                            Sprite(7, {100, 100, 110, 120}), Sprite(2, {30, 30, 40, 40})};
    StillPicture picture;
    std::vector<StillPiece> kept = before;
    picture.Keep(kept);
    // More new pieces first than the side-by-side walk looks past.
    std::vector<StillPiece> now;
    for (int32_t i = 0; i < 6; ++i)
        now.push_back(Sprite(TextureHandle(20 + i), {150 + 5 * i, 0, 154 + 5 * i, 4}));
    now.insert(now.end(), before.begin(), before.end());
    std::vector<EngineRect> dirty;
    picture.Diff(now, 0, 0, kView, dirty);
    EXPECT_EQ(dirty.size(), 6u);
    EXPECT_FALSE(Covers(dirty, 105, 110));
}

// Nearby places are joined into one round them where that adds few pixels;
// the places stay apart, cover all they covered, and each joined one adds
// no more than the slack to what it was asked for, however many it took in.
TEST(StillPictureTest, NearbyPlacesAreJoinedWhereThatAddsFewPixels) {
    struct Case {
        const char* what;
        std::vector<EngineRect> places;
        size_t after;
    };
    const Case cases[] = {
        {"side by side", {{0, 0, 10, 10}, {12, 0, 20, 10}}, 1},
        {"far apart", {{0, 0, 10, 10}, {300, 300, 310, 310}}, 2},
        {"a long strip and a place beside its middle", {{0, 0, 8, 768}, {40, 300, 60, 320}}, 2},
        // Joining the first two would cut the third, which reaches out.
        {"round one that reaches out", {{0, 0, 10, 10}, {20, 20, 30, 30}, {12, 12, 80, 16}}, 3},
        {"a row of small ones",
         {{0, 0, 8, 8}, {10, 0, 18, 8}, {20, 0, 28, 8}, {30, 0, 38, 8}, {40, 0, 48, 8}},
         1},
        // Two by two each adds a little; more together would add too much.
        {"a long row",
         {{0, 0, 8, 8},
          {40, 0, 48, 8},
          {80, 0, 88, 8},
          {120, 0, 128, 8},
          {160, 0, 168, 8},
          {200, 0, 208, 8},
          {240, 0, 248, 8},
          {280, 0, 288, 8},
          {320, 0, 328, 8},
          {360, 0, 368, 8}},
         5},
    };
    constexpr int64_t kSlack = 300;
    for (const Case& c : cases) {
        std::vector<EngineRect> joined = c.places;
        JoinNearbyRects(joined, kSlack);
        EXPECT_EQ(joined.size(), c.after) << c.what;
        for (const EngineRect& p : c.places)
            for (int32_t y = p.top; y < p.bottom; ++y)
                for (int32_t x = p.left; x < p.right; ++x)
                    ASSERT_TRUE(Covers(joined, x, y)) << c.what << " at " << x << "," << y;
        for (size_t i = 0; i < joined.size(); ++i) {
            int64_t asked = 0;
            const EngineRect& r = joined[i];
            for (const EngineRect& p : c.places)
                if (p.left >= r.left && p.right <= r.right && p.top >= r.top && p.bottom <= r.bottom)
                    asked += int64_t(p.right - p.left) * (p.bottom - p.top);
            EXPECT_LE(int64_t(r.right - r.left) * (r.bottom - r.top) - asked, kSlack) << c.what;
            for (size_t j = i + 1; j < joined.size(); ++j) {
                const EngineRect& o = joined[j];
                EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
                    << c.what;
            }
        }
    }
}

// Two pieces far apart in the drawing order that change places are drawn
// again where they overlap, and nowhere else: pieces that only lie near
// each other look the same in either order.
TEST(StillPictureTest, SwappedPiecesAreDrawnAgainWhereTheyOverlap) {
    struct Case {
        const char* what;
        EngineRect first, last; // the second and the ninth piece
        int32_t dx, dy;
        EngineRect overlap; // in the new picture's places; empty for none
    };
    const Case cases[] = {
        {"overlapping", {0, 0, 10, 10}, {5, 5, 15, 15}, 0, 0, {5, 5, 10, 10}},
        {"overlapping while scrolling", {0, 0, 10, 10}, {5, 5, 15, 15}, -3, 8, {2, 13, 7, 18}},
        {"side by side", {0, 0, 10, 10}, {12, 0, 22, 10}, 0, 0, {}},
        {"touching", {0, 0, 10, 10}, {10, 0, 20, 10}, 0, 0, {}},
        {"overlapping outside the view", {-60, 0, -50, 10}, {-55, 0, -40, 10}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<StillPiece> before;
        for (int32_t i = 0; i < 10; ++i)
            before.push_back(Sprite(TextureHandle(10 + i), {100, 20 * i - 40, 110, 20 * i - 30}));
        before[1] = Sprite(1, c.first);
        before[8] = Sprite(2, c.last);
        StillPicture picture;
        std::vector<StillPiece> kept = before;
        picture.Keep(kept);
        std::vector<StillPiece> now = before;
        for (StillPiece& p : now)
            p.rect = {p.rect.left + c.dx, p.rect.top + c.dy, p.rect.right + c.dx, p.rect.bottom + c.dy};
        std::swap(now[1], now[8]);
        std::vector<EngineRect> dirty;
        picture.Diff(now, c.dx, c.dy, kView, dirty);
        const EngineRect& o = c.overlap;
        if (o.left >= o.right) {
            EXPECT_TRUE(dirty.empty()) << c.what;
            continue;
        }
        for (int32_t y = kView.top; y < kView.bottom; ++y)
            for (int32_t x = kView.left; x < kView.right; ++x) {
                const bool inOverlap = x >= o.left && x < o.right && y >= o.top && y < o.bottom;
                ASSERT_EQ(Covers(dirty, x, y), inOverlap) << c.what << " at " << x << "," << y;
            }
    }
}

// The cover of any rectangles: no two of its rectangles overlap, each
// lies in the view, and every pixel of a rectangle within the view is
// covered, with few rectangles (exact edges) or many (rounded out).
TEST(StillPictureTest, DisjointCoverCoversEachPixelOnce) {
    const EngineRect view{0, 0, 200, 150};
    std::vector<EngineRect> many;
    for (int32_t i = 0; i < 60; ++i)
        many.push_back({(i * 37) % 190 - 5, (i * 53) % 140, (i * 37) % 190 + 3 + i % 11, (i * 53) % 140 + 9});
    const std::vector<std::vector<EngineRect>> inputs = {
        {},
        {{0, 0, 40, 150}, {0, 140, 200, 150}},
        {{10, 10, 30, 30}, {20, 20, 50, 40}, {-20, -20, 5, 5}, {190, 140, 260, 300}},
        {{300, 300, 400, 400}},
        many,
    };
    for (size_t n = 0; n < inputs.size(); ++n) {
        const std::vector<EngineRect> cover = DisjointCover(inputs[n], view, 16);
        std::vector<int32_t> count(size_t(view.right) * size_t(view.bottom), 0);
        for (const EngineRect& r : cover) {
            ASSERT_TRUE(r.left >= view.left && r.top >= view.top && r.right <= view.right &&
                        r.bottom <= view.bottom && r.left < r.right && r.top < r.bottom)
                << n;
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x)
                    ++count[size_t(y) * size_t(view.right) + size_t(x)];
        }
        for (int32_t y = 0; y < view.bottom; ++y)
            for (int32_t x = 0; x < view.right; ++x) {
                const int32_t c = count[size_t(y) * size_t(view.right) + size_t(x)];
                ASSERT_LE(c, 1) << n << " at " << x << "," << y;
                if (Covers(inputs[n], x, y)) {
                    ASSERT_EQ(c, 1) << n << " at " << x << "," << y;
                }
            }
        if (n == 1) {
            EXPECT_EQ(cover.size(), 2u); // exact edges: the strips themselves
        }
    }
}

// Many rectangles are rounded out to a grid through the point given; moved
// with that point, they are covered by the same cells moved alike, but for
// the view's edges. A grid of the view's own corner rounds them otherwise.
TEST(StillPictureTest, DisjointCoverRoundsToAGridThroughItsPoint) {
    const EngineRect view{0, 0, 200, 150};
    std::vector<EngineRect> many;
    for (int32_t i = 0; i < 60; ++i)
        many.push_back(
            {(i * 37) % 150 + 20, (i * 53) % 100 + 20, (i * 37) % 150 + 23 + i % 11, (i * 53) % 100 + 29});
    // The pixels covered within the view, less a margin the size of the
    // moves, as a picture.
    const auto covered = [&view](const std::vector<EngineRect>& cover) {
        constexpr int32_t kMargin = 16;
        std::vector<uint8_t> on(size_t(view.right) * size_t(view.bottom), 0);
        for (const EngineRect& r : cover)
            for (int32_t y = std::max(r.top, kMargin); y < std::min(r.bottom, view.bottom - kMargin); ++y)
                for (int32_t x = std::max(r.left, kMargin); x < std::min(r.right, view.right - kMargin); ++x)
                    on[size_t(y) * size_t(view.right) + size_t(x)] = 1;
        return on;
    };
    const auto moved = [](std::vector<EngineRect> rects, int32_t dx, int32_t dy) {
        for (EngineRect& r : rects)
            r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        return rects;
    };
    for (auto [dx, dy] : {std::pair{8, 8}, {-8, 3}, {5, -13}}) {
        const std::vector<uint8_t> before = covered(moved(DisjointCover(many, view, 16, -3, 7), dx, dy));
        const std::vector<uint8_t> after =
            covered(DisjointCover(moved(many, dx, dy), view, 16, -3 + dx, 7 + dy));
        const std::vector<uint8_t> cornered = covered(DisjointCover(moved(many, dx, dy), view, 16));
        EXPECT_EQ(before, after) << dx << "," << dy;
        EXPECT_NE(before, cornered) << dx << "," << dy;
    }
}

// The grid answers as a plain scan of its rectangles would.
TEST(StillPictureTest, CoverGridMeetsAsAScan) {
    const EngineRect area{0, 0, 300, 200};
    CoverGrid grid;
    grid.Reset(area);
    std::vector<EngineRect> added;
    for (int32_t i = 0; i < 40; ++i) {
        const EngineRect r{(i * 71) % 320 - 10, (i * 29) % 210 - 5, (i * 71) % 320 + 2 + i % 70,
                           (i * 29) % 210 + 1 + i % 50};
        added.push_back(r);
        grid.Add(r);
        for (int32_t q = 0; q < 60; ++q) {
            const EngineRect probe{(q * 47) % 310 - 5, (q * 31) % 205 - 3, (q * 47) % 310 + 1 + q % 9,
                                   (q * 31) % 205 + 1 + q % 13};
            bool scan = false;
            for (const EngineRect& a : added) {
                const EngineRect c{std::max(a.left, area.left), std::max(a.top, area.top),
                                   std::min(a.right, area.right), std::min(a.bottom, area.bottom)};
                scan = scan || (c.left < probe.right && probe.left < c.right && c.top < probe.bottom &&
                                probe.top < c.bottom && probe.left < area.right && probe.top < area.bottom);
            }
            ASSERT_EQ(grid.Meets(probe), scan) << i << " " << q;
        }
    }
    grid.Reset(area);
    EXPECT_FALSE(grid.Meets(area));
}

} // namespace
