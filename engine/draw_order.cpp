/*
 * Applies one set of footprint rules to whole draw items, to bare sort keys and to an index list,
 * which is reordered while the items stay put.
 */
#include "engine/draw_item.h"
#include "engine/draw_order_rules.h"

namespace Engine {

bool DrawOrderLess(const DrawItem& a, const DrawItem& b) {
    return DrawOrderRules::Less(SortKeyOf(a), SortKeyOf(b));
}

bool SortKeyLess(const SortKey& a, const SortKey& b) {
    return DrawOrderRules::Less(a, b);
}

void SortDrawOrder(uint32_t* indices, size_t count, const DrawItem* items) {
    SortByDrawOrder(indices, count,
                    [items](uint32_t x, uint32_t y) { return DrawOrderLess(items[x], items[y]); });
}

} // namespace Engine
