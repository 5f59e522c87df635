/*
 * Keeps the spray curves in one process-wide array indexed by kind and curve id, and converts them
 * to and from ValueTable grids. Set and Get check the kind, then hand the call to an installed
 * column hook or, without one, to Store and Read. Those two work on the array directly, so a hook
 * can call them without ending up in itself again.
 */
#include "data/spray_curves.h"

#include "data/column_hooks.h"

#include <cmath>

namespace {

using KindCurves = std::array<SprayCurve, kSprayCurvesPerKind>;
std::array<KindCurves, kSprayKindCount> gCurves;

bool IsSprayKind(int32_t kind) {
    return kind >= 0 && kind < kSprayKindCount;
}

} // namespace

bool SprayCurves::Set(int32_t kind, SprayCurveId id, const ValueTable& table) {
    if (!IsSprayKind(kind))
        return false;
    // The hook gets the table before its size is checked; only Store refuses an empty or oversized
    // one.
    if (const auto& hook = GetColumnHooks().setSprayCurve)
        return hook(kind, id, table);
    return Store(kind, id, table);
}

bool SprayCurves::Store(int32_t kind, SprayCurveId id, const ValueTable& table) {
    if (!IsSprayKind(kind))
        return false;
    if (table.Empty() || table.RowCount() > kMaxSprayCurvePoints)
        return false;
    // Starting from a fresh curve leaves the points past count at zero.
    SprayCurve curve;
    curve.count = table.RowCount();
    for (uint32_t i = 0; i < curve.count; ++i) {
        // Missing columns don't fail the call: their cells become -1.
        curve.x[i] = table.CellOr(0, i, -1.0f);
        curve.y[i] = table.CellOr(1, i, -1.0f);
        curve.mode[i] = TruncateToInt(std::round(table.CellOr(2, i, -1.0f)));
    }
    gCurves[size_t(kind)][size_t(id)] = curve;
    return true;
}

bool SprayCurves::Get(int32_t kind, SprayCurveId id, ValueTable* out) {
    if (!IsSprayKind(kind) || !out)
        return false;
    if (const auto& hook = GetColumnHooks().getSprayCurve)
        return hook(kind, id, out);
    return Read(kind, id, out);
}

bool SprayCurves::Read(int32_t kind, SprayCurveId id, ValueTable* out) {
    if (!IsSprayKind(kind) || !out)
        return false;
    const SprayCurve& curve = gCurves[size_t(kind)][size_t(id)];
    out->Resize(3, curve.count);
    for (uint32_t i = 0; i < curve.count; ++i) {
        out->SetCell(0, i, curve.x[i]);
        out->SetCell(1, i, curve.y[i]);
        // A mode of -1 comes out as 4294967296.0, the float nearest to 4294967295.
        out->SetCell(2, i, float(uint32_t(curve.mode[i])));
    }
    return true;
}

// Doesn't check the kind. The reference is to the live array, so a later Store or Clear shows
// through it.
const SprayCurve& SprayCurves::Curve(int32_t kind, SprayCurveId id) {
    return gCurves[size_t(kind)][size_t(id)];
}

void SprayCurves::Clear() {
    gCurves = {};
}
