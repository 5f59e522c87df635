/*
 * Decides whether one player can buy another and works out the price. CanBuyPlayer checks the
 * clock, the year and the target in turn, then hands the target's statistics and money to
 * CompanyPurchasePrice before testing the buyer. Amounts too large for int64_t stick at its
 * maximum.
 */
#include "game/company_purchase.h"

#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/world.h"

#include <limits>

namespace {

constexpr uint32_t kYearsBeforePurchase = 20;
constexpr uint32_t kPricedYears = 3;
constexpr int64_t kPriceFactor = 10;
constexpr int64_t kMost = std::numeric_limits<int64_t>::max();

// Needs a >= 0, or kMost - a itself overflows; both callers pass a running total that starts at
// zero and never falls.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    return b > kMost - a ? kMost : a + b;
}

// |a - b| without overflow, capped at the largest amount.
int64_t Distance(int64_t a, int64_t b) {
    // Unsigned subtraction stays exact across signs: kMost and -1 give 2^63, which the next line
    // caps.
    const uint64_t d = a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
    return d > uint64_t(kMost) ? kMost : int64_t(d);
}

} // namespace

int64_t CompanyPurchasePrice(const PlayerStatistics* statistics, int64_t money, uint32_t year) {
    int64_t sum = 0;
    if (statistics) {
        // Stopping at back <= year keeps year - back from wrapping below zero.
        for (uint32_t back = 1; back <= kPricedYears && back <= year; ++back)
            sum = SaturatingAdd(sum, Distance(statistics->GetYearValue(year - back, 0),
                                              statistics->GetYearValue(year - back, 1)));
    }
    // Differences of 100, 50 and 30 give 1800; money of 200 makes it 2000, while -200 leaves 1800.
    const int64_t price = sum > kMost / kPriceFactor ? kMost : sum * kPriceFactor;
    return money > 0 ? SaturatingAdd(price, money) : price;
}

bool CanBuyPlayer(World& world, uint32_t buyer, uint32_t bought, int64_t& price) {
    const GameClock* clock = GetGameClock(world);
    if (!clock)
        return false;
    const uint32_t year = clock->GetCurrentYear();
    // Widened so the sum cannot wrap. With a start year of 1900, 1920 is still refused and 1921
    // passes.
    if (uint64_t(RulesOf(world).StartYear) + kYearsBeforePurchase >= year)
        return false;
    const Player* target = GetPlayer(world, bought);
    if (!target)
        return false;
    // Set before the buyer is tested, so a refusal there still reports the price; the earlier
    // returns leave it untouched.
    price = CompanyPurchasePrice(target->GetStatistics(), target->GetMoney(), year);
    const Player* payer = GetPlayer(world, buyer);
    return payer && buyer != bought && payer->CanAfford(price);
}

bool CanBuyPlayer(uint32_t buyer, uint32_t bought, int64_t& price) {
    return CanBuyPlayer(CurrentWorld(), buyer, bought, price);
}
