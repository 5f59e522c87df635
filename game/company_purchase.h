// Whether one company may buy another outright, and at what price: only
// after the game's first twenty years, priced from the bought company's
// last three years of income and expenses plus its money when positive.
#pragma once

#include <cstdint>

// The price rule alone: ten times the summed yearly differences of the
// three years before `year`, plus positive money; saturates instead of
// wrapping.
int64_t CompanyPurchasePrice(const class PlayerStatistics* statistics, int64_t money, uint32_t year);

// On the current world: false before more than twenty years have passed
// since the start year, for a missing or identical company, and when the
// buyer cannot pay; `price` is set whenever the bought company exists.
bool CanBuyPlayer(uint32_t buyer, uint32_t bought, int64_t& price);
