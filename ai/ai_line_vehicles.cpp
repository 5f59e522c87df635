// The computer company's line run: its vehicles bought, scheduled and
// replaced.
#include "ai/ai_line_parts.h"

using namespace ai_line_parts;

bool AIPlayer::StateRouteWait() {
    // The construction workers are still laying this company's way: the
    // others take their turns meanwhile.
    if (IsConstructionPending(Self(), RouteRow())) {
        NextTurn(OwnWorld());
        return false;
    }
    if (mode_ != 1)
        builtLines_.push_back({stationPlan_[1].stationId, stationPlan_[2].stationId, product_});
    if (!lineCandidates_.empty())
        lineCandidates_.erase(lineCandidates_.begin());
    // The next line takes the other mode; a chain with further members
    // goes on in this one.
    if (lineCandidates_.size() < 2)
        nextMode_ = mode_ == 1 ? 0 : 1;
    state_ = kExtensions;
    return true;
}

void AIPlayer::BuildStationExtentions() {
    const VehicleRow* vehicle = VehicleTable::Find(int32_t(vehicleType_));
    // A water tank where the engine takes water on its way.
    const bool fuel =
        vehicle && (vehicle->WaterDemandPerSquare > 0.0f || vehicle->VehicleType == kSteamEngineClass);
    for (int i = 1; i <= 2; ++i) {
        const Station* station = GetStation(stationPlan_[i].stationId);
        const StationRow* row = station ? StationTable::Find(station->GetKind()) : nullptr;
        if (!row)
            continue;
        ForEachExtension(*row, [&](int32_t extension, uint32_t bit) {
            const bool wanted = (bit == 8 && Difficulty() != 0) || (bit == 16 && mode_ == 1 && fuel);
            if (wanted && !station->HasExtensionType(bit)) {
                BuildStationExtentionCommand build(station->GetId(), uint32_t(extension));
                Post(build);
            }
        });
    }
    state_ = kBuyVehicle;
}

void AIPlayer::BuyVehicle() {
    // A line whose track is being converted for the engine: the workers
    // first, while the others take their turns. When the track never comes
    // to carry it, the old vehicle runs on.
    if (mode_ == 1 && NeedsConvertedTrack(vehicleType_) && !LineCarries(vehicleType_)) {
        const VehicleRow* row = VehicleTable::Find(int32_t(vehicleType_));
        if (row && IsConstructionPending(Self(), ConversionRow(row->VehicleType))) {
            NextTurn(OwnWorld());
            return;
        }
        if (++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
            return;
        vehicleWaitSteps_ = 0;
        std::erase_if(retiredVehicles_, [this](uint32_t id) {
            auto* old = dynamic_cast<Vehicle*>(MovingObjectFromId(id));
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

bool AIPlayer::ReplaceVehicle(std::vector<uint32_t>& list, bool replace) {
    const uint32_t id = list.front();
    auto* vehicle = dynamic_cast<Vehicle*>(MovingObjectFromId(id));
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
        needed = int64_t(GetVehiclePrice(int32_t(vehicleType_), Self())) * int64_t(vehicleCount_);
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
