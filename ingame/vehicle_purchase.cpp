#include "ingame/vehicle_purchase.h"

#include "data/generated/economy_tables.h"
#include "data/generated/vehicle_tables.h"
#include "vehicles/train_composition.h"
#include "world/static_object_services.h"

#include <algorithm>

namespace {

constexpr int32_t kPassengers = 998;
constexpr int32_t kMail = 999;

int32_t IntroducedIn(int32_t type) {
    const VehicleRow* row = VehicleTable::Find(type);
    return row ? row->YearOfIntroduction : 0;
}

// Seats of the passenger or mail column of the rows a capacity reads.
int32_t Seats(const VehicleRow* row, bool mail) {
    return row ? (mail ? row->MailCapacity : row->PassengerCapacity) : 0;
}
int32_t Seats(const TruckTrailerRow* row, bool mail) {
    return row ? (mail ? row->MailCapacity : row->PassengerCapacity) : 0;
}
int32_t Seats(const WaggonsRow* row, bool mail) {
    return row ? (mail ? row->MailCapacity : row->PassengerCapacity) : 0;
}

} // namespace

void SortOfferedTypes(std::vector<OfferedEntry>& offered) {
    std::stable_sort(offered.begin(), offered.end(), [](const OfferedEntry& a, const OfferedEntry& b) {
        if (a.type == b.type)
            return a.variant < b.variant;
        const int32_t ya = IntroducedIn(a.type), yb = IntroducedIn(b.type);
        // Types of one year by row, so that no type's entries are split.
        return ya != yb ? ya > yb : a.type < b.type;
    });
}

std::vector<OfferedTreeNode> GroupOfferedTypes(const std::vector<OfferedEntry>& offered) {
    std::vector<OfferedTreeNode> nodes;
    for (size_t i = 0; i < offered.size(); ++i) {
        const int32_t id = int32_t(i);
        if (i > 0 && offered[i].type == offered[i - 1].type) {
            nodes.back().children.push_back(id);
            continue;
        }
        OfferedTreeNode node;
        node.id = id;
        if (i + 1 < offered.size() && offered[i + 1].type == offered[i].type)
            node.children.push_back(id);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

float GetLoadWeight(int32_t type, int32_t product) {
    const ProductRow* p = ProductTable::Find(product);
    const VehicleRow* v = VehicleTable::Find(type);
    const WaggonsRow* w = WaggonsTable::Find(WaggonTypeFor(type, product));
    float weight = p ? p->ProductWeight : 0.0f;
    if (product == kPassengers && w)
        weight *= float(w->PassengerCapacity);
    if (v && v->ConnectionType == 1 && w)
        weight += w->Weight;
    return weight;
}

int32_t GetTypeCapacity(int32_t type, int32_t variant, int32_t product) {
    const VehicleRow* v = VehicleTable::Find(type);
    if (!v)
        return 0;
    int32_t base = v->Capacity;
    const float weight = GetLoadWeight(type, product);
    // A weight of 0 sets no limit.
    if (weight > 0.0f) {
        const float limit = float(v->TractivePower) / weight;
        if (limit < float(v->Capacity))
            base = int32_t(limit);
    }
    if (product != kPassengers && product != kMail)
        return base;
    const bool mail = product == kMail;
    if (!mail && (v->Capacity == 1 || v->NrOfWaggonsPerBlock >= 1))
        base = v->Capacity;
    const int32_t own = Seats(v, mail);
    if (v->ConnectionType == 2 || v->ConnectionType == 3)
        return base * own;
    if (v->ConnectionType == 1)
        return Seats(WaggonsTable::Find(WaggonTypeFor(type, product)), mail) * base + own;
    if (v->ConnectionType != 0)
        return base;
    switch (v->VehicleType) {
    case 1: {
        // Horse-drawn: the product's own trailer, for passengers the
        // region's coach.
        const ProductRow* p = ProductTable::Find(product);
        int32_t trailer = p ? p->HorseTrailerType : 0;
        // The region's coach where the data has one.
        const int32_t coach = CurrentRegion() == 1 ? 15 : 16;
        if (!mail && TruckTrailerTable::Find(coach))
            trailer = coach;
        return base * Seats(TruckTrailerTable::Find(trailer), mail);
    }
    case 2:
        return base * own;
    case 3:
        return own + Seats(TruckTrailerTable::Find(variant + 100), mail);
    case 4:
        return base * Seats(TruckTrailerTable::Find(variant + 200), mail);
    case 18:
        return base * Seats(TruckTrailerTable::Find(variant + 300), mail);
    default:
        return base;
    }
}

bool ComparePoolVehicles(const PoolKey& a, const PoolKey& b) {
    if (a.type == b.type)
        return a.variant != b.variant ? a.variant < b.variant : a.purchaseYear < b.purchaseYear;
    const int32_t ya = IntroducedIn(a.type), yb = IntroducedIn(b.type);
    return ya != yb ? ya > yb : a.type > b.type;
}

float BarSpeed(float travelTimeMsPerSquare) {
    return travelTimeMsPerSquare > 0.0f ? 31000.0f / travelTimeMsPerSquare : 0.0f;
}
