// The computer company's line run: its vehicles bought and scheduled, and
// worn-out ones replaced, with the line's track converted for a better
// engine.
#include "ai/ai_line_parts.h"

using namespace ai_line_parts;

void AIPlayer::BuyVehicle() {
    // A line whose track is being converted for the engine: the workers
    // first, while the others take their turns. When the track never comes
    // to carry it, the old vehicle runs on.
    if (mode_ == 1 && NeedsConvertedTrack(vehicleType_) && !LineCarries(vehicleType_)) {
        const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
        if (row && IsConstructionPending(OwnWorld(), Self(), ConversionRow(row->VehicleType))) {
            NextTurn(OwnWorld());
            return;
        }
        if (++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
            return;
        vehicleWaitSteps_ = 0;
        std::erase_if(retiredVehicles_, [this](uint32_t id) {
            auto* old = dynamic_cast<Vehicle*>(MovingObjectFromId(OwnWorld(), id));
            return lineSchedule_ != -1 && old && old->GetSchedule() &&
                   old->GetSchedule()->GetId() == lineSchedule_;
        });
        lineSchedule_ = -1;
        state_ = kLineDone;
        return;
    }
    BuyVehicleCommand buy(vehicleType_, vehicleVariant_, 1, 0);
    Post(buy);
    state_ = kMakeSchedule;
}

uint32_t AIPlayer::LoadUnits() const {
    const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
    if (!row)
        return 1;
    // An engine that names no capacity pulls as many waggons as the stop's
    // product slots hold, as far as its power goes.
    const uint32_t most = row->Capacity > 0
                              ? uint32_t(std::min(row->Capacity, int32_t(StopRecord::kProductSlots)))
                              : uint32_t(StopRecord::kProductSlots);
    if (row->CanMultiTraktion == 2)
        return most;
    float power = float(row->TractivePower);
    const AIPlayerRow* limits = AIPlayerTable::Find(int32_t(aiRow_));
    if (Difficulty() != 0 && limits)
        power = float(int64_t(float(limits->MaxStrainOfVehicles) / 100.0f * power));
    // The weight one unit of the product puts on the vehicle: the product,
    // a coach's passengers, and a train's waggon.
    const ProductRow* product = ProductTable::Find(product_);
    const WaggonsRow* waggon = WaggonsTable::Find(WaggonTypeFor(int32_t(vehicleType_), product_));
    float weight = product ? product->ProductWeight : 0.0f;
    if (product_ == kProductPassengers && waggon)
        weight *= float(waggon->PassengerCapacity);
    if (row->ConnectionType == 1 && waggon)
        weight += waggon->Weight;
    // No weight sets no limit but the vehicle's own.
    if (weight <= 0.0f)
        return most;
    const float units = power / weight;
    return units >= float(most) ? most : std::max<uint32_t>(uint32_t(units), 1);
}

void AIPlayer::MakeSchedule() {
    const uint32_t v = WaitingVehicle();
    if (v == 0) {
        // The purchase has not been carried out yet. Posting it again would
        // buy twice once both arrive, so the company waits, but not for
        // ever: a purchase that never comes ends the line.
        if (++vehicleWaitSteps_ > kMaxCommandWaitSteps) {
            vehicleWaitSteps_ = 0;
            EndLine();
        }
        return;
    }
    vehicleWaitSteps_ = 0;
    const bool copied = lineSchedule_ != -1;
    std::unique_ptr<VehicleSchedule> form;
    if (copied) {
        // A replacement runs the old vehicle's schedule.
        const VehicleSchedule* old =
            lineSchedule_ >= 0 ? GetSchedule(OwnWorld(), uint32_t(lineSchedule_)) : nullptr;
        if (!old || old->GetStationStopCount() < 2) {
            lineSchedule_ = -1;
            EndLine();
            return;
        }
        form = CopySchedule(*old, v);
        // A schedule of its own: the old vehicle leaves the old one below
        // and, idle, is sold.
        form->SetId(-1);
        form->SetVehicle(v);
    } else {
        form = std::make_unique<VehicleSchedule>(mode_ == 1, v);
        form->SetMode(mode_);
        form->InsertStationStop(0, stationPlan_[1].stationId, v,
                                std::max<uint32_t>(stationPlan_[1].loadArea, 1));
        form->InsertStationStop(1, stationPlan_[2].stationId, v,
                                std::max<uint32_t>(stationPlan_[2].loadArea, 1));
        // A train needs a loading area it can reach at both ends. A line
        // whose way did not join them ends here, and the idle vehicle
        // bought for it is sold again.
        for (uint32_t n = 0; n < 2 && mode_ == 1; ++n) {
            const int32_t stop = form->StationStopIndex(n);
            if (stop < 0 || form->GetStopLoadPoint(uint32_t(stop)) == 0) {
                WorldWarning("AIPlayer::MakeSchedule()  Source Terminal can't be connected to terminal!");
                SellVehicleCommand sell(v, 0);
                Post(sell);
                EndLine();
                return;
            }
        }
        const uint32_t units = LoadUnits();
        const bool both = product_ == kProductPassengers || product_ == kProductMail;
        std::array<int32_t, StopRecord::kProductSlots> loads;
        loads.fill(-1);
        std::fill(loads.begin(), loads.begin() + units, product_);
        form->SetProducts(0, StopRecord::kProductSlots, loads);
        if (both)
            form->SetWaitOption4(0, 4);
        else if (mode_ == 1)
            form->SetWaitOption2(0, 2);
        // Passengers and mail come back; freight is only carried out.
        std::array<int32_t, StopRecord::kProductSlots> back;
        back.fill(-1);
        if (both)
            back = loads;
        form->SetProducts(1, StopRecord::kProductSlots, back);
        form->SetWaitOption4(1, 4);
    }
    std::array<uint32_t, VehicleSchedule::kSettingsWords> settings{};
    settings[0] = v;
    form->SetSettingsBlock(settings);
    std::vector<uint8_t> flat;
    if (form->WriteFlat(flat, kMaxPayloadSize)) {
        SetScheduleCommand set(v, flat);
        Post(set);
    }
    if (copied) {
        DeleteScheduleCommand drop{uint32_t(lineSchedule_)};
        Post(drop);
        state_ = kWaitForVehicles;
    } else {
        ++scheduleCounter_;
        state_ = scheduleCounter_ < vehicleCount_ ? kBuyVehicle : kWaitForVehicles;
    }
    lineSchedule_ = -1;
}

void AIPlayer::WaitForVehicles() {
    if (WaitingVehicle() == 0 || ++vehicleWaitSteps_ > kMaxCommandWaitSteps) {
        vehicleWaitSteps_ = 0;
        state_ = kLineDone;
    }
}

bool AIPlayer::NeedsConvertedTrack(uint32_t type) const {
    const VehicleRow* row = VehicleTable::Find(int32_t(type));
    return row && !VehicleMayUse(row->VehicleType, railRouteType_);
}

bool AIPlayer::LineCarries(uint32_t type) const {
    const VehicleRow* row = VehicleTable::Find(int32_t(type));
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!row || !EndTile(stationPlan_[1], ax, ay) || !EndTile(stationPlan_[2], bx, by))
        return false;
    const RouteVehicle engine{row->VehicleType, stationPlan_[1].stationId, stationPlan_[2].stationId};
    return SearchRouteByMode(OwnWorld(), kModeTrack, uint32_t(ax), uint32_t(ay), uint32_t(bx), uint32_t(by),
                             nullptr, &engine, int32_t(Self()), 0, nullptr, nullptr) != 0;
}

TrackConversionResult AIPlayer::ConvertLineTrack(const VehicleSchedule& schedule, int32_t oldClass,
                                                 int64_t planned) {
    TrackConversionResult result;
    const TrackConversionHook& convert = TrackConversionForComputers(OwnWorld());
    const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
    const uint32_t target = row ? ConversionRow(row->VehicleType) : 0;
    if (!convert || target == 0)
        return result;
    // The way the line's trains take now, from the first stop's loading
    // point to the second's.
    AIStationPlan ends[2];
    int32_t xy[4] = {0, 0, 0, 0};
    for (uint32_t n = 0; n < 2; ++n) {
        const Station* station = schedule.GetStationOfStop(n);
        const int32_t stop = schedule.StationStopIndex(n);
        if (!station || stop < 0)
            return result;
        TakeStation(ends[n], *station);
        ends[n].loadArea = schedule.GetStopLoadPoint(uint32_t(stop));
        if (!EndTile(ends[n], xy[2 * n], xy[2 * n + 1]))
            return result;
    }
    WaypointList route;
    const RouteVehicle engine{oldClass, ends[0].stationId, ends[1].stationId};
    if (SearchRouteByMode(OwnWorld(), kModeTrack, uint32_t(xy[0]), uint32_t(xy[1]), uint32_t(xy[2]),
                          uint32_t(xy[3]), &route, &engine, int32_t(Self()), 0, nullptr, nullptr) == 0)
        return result;
    TrackConversionRequest request;
    request.player = uint8_t(Self());
    request.route = &route;
    request.row = target;
    request.money = GetMoney();
    request.planned = planned;
    request.post = [this](const GameCommand& command) {
        if (game_)
            game_->Post(command);
    };
    return convert(request);
}

bool AIPlayer::ReplaceVehicle(std::vector<uint32_t>& list, bool replace) {
    const uint32_t id = list.front();
    auto* vehicle = dynamic_cast<Vehicle*>(MovingObjectFromId(OwnWorld(), id));
    const VehicleSchedule* schedule = vehicle ? vehicle->GetSchedule() : nullptr;
    // The schedule's first stop must name a station and a product, and a
    // second stop must follow, for the copy to run a line.
    const int32_t product =
        schedule && schedule->GetStationStopCount() >= 2 ? schedule->GetProduct(0, 0) : -1;
    if (!schedule || product < 0) {
        list.erase(list.begin());
        return false;
    }
    const VehicleRow* oldRow = VehicleTable::Find(vehicle->GetTypeIndex());
    product_ = product;
    mode_ = vehicle->GetConnectionType() == 1 ? 1 : 0;
    // A better engine may need the line's track converted: first with such
    // engines on offer, then, when the track cannot be converted, without.
    const bool canConvert = mode_ == 1 && TrackConversionForComputers(OwnWorld()) != nullptr;
    int64_t needed = 0;
    for (bool convertible : {true, false}) {
        if (convertible && !canConvert)
            continue;
        // No road vehicle on sale carries the line's goods any more, or no
        // engine is on sale at all: the old one runs on.
        bool onSale = false;
        const bool carries = ChooseVehicleType(convertible, &onSale);
        if (!onSale || (!carries && mode_ != 1)) {
            list.erase(list.begin());
            return false;
        }
        const VehicleRow* newRow = VehicleTable::Find(int32_t(vehicleType_));
        // One vehicle takes the old one's place.
        vehicleCount_ = 1;
        needed = int64_t(GetVehiclePrice(OwnWorld(), int32_t(vehicleType_), Self())) * int64_t(vehicleCount_);
        if (!replace) {
            const AIPlayerRow* limits = AIPlayerTable::Find(int32_t(aiRow_));
            auto ratio = [](const VehicleRow* row) {
                return row && row->TravelTimeMsPerSquare > 0
                           ? float(row->TractivePower) / float(row->TravelTimeMsPerSquare)
                           : 0.0f;
            };
            const float r = ratio(oldRow);
            const float better = float(limits ? limits->IncreasedEfficiencyToUpdate : 0) * r / 100.0f + r;
            // Only a type on sale that carries the line's goods renews.
            if (!carries || !newRow || ratio(newRow) < better) {
                list.erase(list.begin());
                return false;
            }
            const float invest =
                limits && limits->MaxInvestOfCapital > 0 ? float(limits->MaxInvestOfCapital) : 100.0f;
            needed = int64_t(float(needed) * 100.0f / invest);
        }
        if (!convertible || !NeedsConvertedTrack(vehicleType_))
            break;
        // The conversion is bought only together with the engine.
        const TrackConversionResult conversion =
            ConvertLineTrack(*schedule, oldRow ? oldRow->VehicleType : 0, needed);
        if (conversion.outcome == TrackConversionOutcome::Impossible)
            continue;
        if (conversion.outcome == TrackConversionOutcome::TooDear) {
            WaitMonths(1, kIdle);
            return false;
        }
        needed += conversion.cost;
        break;
    }
    if (needed > GetMoney()) {
        WaitMonths(1, kIdle);
        return false;
    }
    lineSchedule_ = schedule->GetId();
    for (uint32_t n = 0; n < 2; ++n) {
        AIStationPlan& plan = stationPlan_[n + 1];
        plan = AIStationPlan{};
        const Station* station = schedule->GetStationOfStop(n);
        if (station)
            TakeStation(plan, *station);
        const int32_t stop = schedule->StationStopIndex(n);
        plan.loadArea = stop >= 0 ? schedule->GetStopLoadPoint(uint32_t(stop)) : 0;
    }
    retiredVehicles_.push_back(id);
    list.erase(list.begin());
    state_ = kExtensions;
    return true;
}
