// Whether one company may buy another outright, and at what price: only
// after the game's first twenty years, priced from the bought company's
// last three years of income and expenses plus its money when positive.
#pragma once

#include <cstdint>

// The price rule alone: ten times the summed yearly differences of the
// three years before `year`, plus positive money; saturates instead of
// wrapping.
int64_t CompanyPurchasePrice(const class PlayerStatistics* statistics, int64_t money, uint32_t year);

// False before more than twenty years have passed since the start year of
// the world's rules, for a missing or identical company, and when the buyer
// cannot pay; `price` is set whenever the bought company exists. The second
// form, the game's purchase test, asks the current world.
bool CanBuyPlayer(class World& world, uint32_t buyer, uint32_t bought, int64_t& price);
bool CanBuyPlayer(uint32_t buyer, uint32_t bought, int64_t& price);
