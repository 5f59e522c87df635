#include "ai/ai_player.h"

#include "data/generated/tables.h"
#include "data/text_tables.h"
#include "economy/factory.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "gameloop/game.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/catchment_parties.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr uint32_t kTagLineCandidates = ChunkTag("aip1");
constexpr uint32_t kTagRetired = ChunkTag("aip2");
constexpr uint32_t kTagPlan = ChunkTag("aip3");
constexpr uint32_t kTagBuiltLines = ChunkTag("aip4");
constexpr uint32_t kTagTurn = ChunkTag("aip5");
constexpr uint32_t kTagDebt = ChunkTag("aip6");
// What the company needs beyond the six chunks to continue exactly after a
// load: its own clock, the fleet review's lists and the vehicle wait.
constexpr uint32_t kTagClock = ChunkTag("aip7");

// Periodic checks in debt after which the company is given up.
constexpr uint32_t kDebtPeriodsToGiveUp = 5;
constexpr float kVehicleIdleYears = 3.0f;

// The slot whose computer company may act, 1 to 3, kept per world.
struct AITurn final : WorldAttachment {
    uint32_t slot = 1;
};

uint32_t& Turn(World& world) {
    return world.Attached<AITurn>().slot;
}

AIPlayer* AIInSlot(World& world, uint32_t slot) {
    Player* player = GetPlayer(world, slot);
    return player && player->GetPlayerKind() == kPlayerKindComputer ? dynamic_cast<AIPlayer*>(player)
                                                                    : nullptr;
}

void TransferStationPlan(AIStationPlan& plan) {
    Transfer(plan.objectId);
    Transfer(plan.x);
    Transfer(plan.y);
    Transfer(plan.direction);
    uint8_t padding[3] = {};
    TransferInChunk(padding, 3);
    Transfer(plan.kind);
    Transfer(plan.word1);
    Transfer(plan.word2);
    Transfer(plan.stationId);
    Transfer(plan.loadArea);
}

} // namespace

AIPlayer::AIPlayer(uint32_t aiRow, uint8_t slot, Game& game)
    : AIPlayer(game.GetWorld(), aiRow, slot, &game) {}

AIPlayer::AIPlayer(World& world, uint32_t aiRow, uint8_t slot) : AIPlayer(world, aiRow, slot, nullptr) {}

AIPlayer::AIPlayer(World& world, uint32_t aiRow, uint8_t slot, Game* game)
    : ComputerPlayerBase(slot), world_(&world), game_(game), aiRow_(aiRow) {
    if (const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow))) {
        SetManagerName(WithLineBreaks(row->Name));
        SetCompanyName(WithLineBreaks(row->CompanyName));
    }
    ChooseRouteTypes();
    time_ = game_ ? game_->Clock().GetTime() : 0;
}

void AIPlayer::Post(GameCommand& command) {
    if (!game_)
        return;
    command.SetPlayerId(uint8_t(Self()));
    game_->Post(command);
}

uint32_t AIPlayer::Self() const {
    return GetPlayerIndex(OwnWorld(), this);
}

uint32_t AIPlayer::Difficulty() const {
    const uint32_t d = OwnWorld().uiState.MissionDifficulty;
    return d > 2 ? 1 : d;
}

uint32_t AIPlayer::GetTurn(World& world) {
    return Turn(world);
}

void AIPlayer::SetTurn(World& world, uint32_t slot) {
    Turn(world) = slot;
}

AIPlayer* AIPlayer::NextTurn(World& world) {
    // At most one round over the three slots, so that a game without
    // computer companies or with a stored turn out of range cannot loop.
    for (uint32_t tries = 0; tries < 3; ++tries) {
        uint32_t& turn = Turn(world);
        turn = turn <= 1 || turn > 3 ? 3 : turn - 1;
        if (AIPlayer* ai = AIInSlot(world, turn))
            return ai;
    }
    return nullptr;
}

bool AIPlayer::IsPlannedByAnyAI(World& world, uint32_t objectId) {
    for (uint32_t slot = 1; slot <= 3; ++slot) {
        const AIPlayer* ai = AIInSlot(world, slot);
        if (ai && std::find(ai->lineCandidates_.begin(), ai->lineCandidates_.end(), objectId) !=
                      ai->lineCandidates_.end())
            return true;
    }
    return false;
}

void AIPlayer::WaitMonths(uint32_t months, uint32_t resumeState) {
    const uint32_t year = game_ ? game_->Clock().GetCurrentYear() : 0;
    const uint32_t month = game_ ? game_->Clock().GetMonth() : 0;
    const uint32_t m = month + months;
    wakeYear_ = year + m / 12;
    wakeMonth_ = m % 12;
    state_ = kWait;
    resumeState_ = resumeState;
}

bool AIPlayer::StateWait() {
    const uint32_t year = game_ ? game_->Clock().GetCurrentYear() : 0;
    const uint32_t month = game_ ? game_->Clock().GetMonth() : 0;
    if (year < wakeYear_ || (year == wakeYear_ && month < wakeMonth_)) {
        NextTurn(OwnWorld());
        return false;
    }
    wakeYear_ = 0;
    wakeMonth_ = 0;
    state_ = resumeState_ < kAIStateCount ? resumeState_ : uint32_t(kIdle);
    resumeState_ = kLineDone;
    return true;
}

uint32_t AIPlayer::ChooseBySkill(uint32_t n) {
    if (n == 0) {
        WorldWarning("AIPlayer::ChooseBySkill: NoOptions!");
        return 0;
    }
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    const float skill = row ? float(row->Skill) : 0.0f;
    // A skill outside 0..100 would reach past the candidates.
    uint32_t limit = uint32_t(std::clamp(skill * float(n) / 100.0f, 0.0f, float(n)));
    if (limit == 0)
        return 0;
    return GameRandomStream(OwnWorld()).Next() % limit;
}

void AIPlayer::Update() {
    if (!game_)
        return;
    const uint32_t now = game_->Clock().GetTime();
    // The demolitions posted in the tick before have been carried out.
    takenDown_.clear();
    // A turn that names no computer company (a company given up, or a
    // damaged save) moves on, so that the others are not stopped for ever.
    if (!AIInSlot(OwnWorld(), Turn(OwnWorld())))
        NextTurn(OwnWorld());
    for (uint32_t steps = 0; time_ < now && steps < kAIStepsPerUpdate; ++steps) {
        if (Self() != Turn(OwnWorld()))
            return;
        time_ += timeStep_;
        if (!Step())
            return;
    }
}

bool AIPlayer::Step() {
    switch (state_) {
    case kIdle:
        if (!StateIdle())
            return false;
        return true;
    case kTakeMode:
        mode_ = nextMode_;
        state_ = kFindLine;
        return true;
    case kFindLine:
        FindLine();
        return true;
    case kPlanVehicles:
        PlanVehicles();
        return false;
    case kSourceSite:
        SourceSite();
        return true;
    case kDestinationSite:
        DestinationSite();
        return true;
    case kFreeLoadAreas:
        FreeLoadAreas();
        return false;
    case kBuildLine:
        BuildLine();
        return true;
    case kUpgradeStations:
        UpgradeStations();
        state_ = kConnect;
        return false;
    case kConnect:
        Connect();
        return false;
    case kVerify:
        Verify();
        return state_ != kVerify;
    case kRouteWait:
        return StateRouteWait();
    case kExtensions:
        BuildStationExtentions();
        return true;
    case kBuyVehicle:
        BuyVehicle();
        return false;
    case kMakeSchedule:
        MakeSchedule();
        return false;
    case kWaitForVehicles:
        WaitForVehicles();
        return true;
    case kWait:
        return StateWait();
    case kLineDone:
        state_ = kIdle;
        NextTurn(OwnWorld());
        return true;
    default:
        return true;
    }
}

bool AIPlayer::StateIdle() {
    product_ = 0;
    reuseEnd_ = 0;
    mode_ = 0;
    vehicleType_ = 0;
    vehicleVariant_ = 0;
    vehicleCount_ = 0;
    scheduleCounter_ = 0;
    for (AIStationPlan& plan : stationPlan_)
        plan = AIStationPlan{};
    if (fleetReviewDue_) {
        ReviewFleet();
        fleetReviewDue_ = 0;
    }
    if (!retiredVehicles_.empty())
        SellVehicles();
    TakeDownUnusedStations();
    if (!replaceList_.empty()) {
        ReplaceVehicle(replaceList_, true);
        return false;
    }
    if (!renewList_.empty()) {
        ReplaceVehicle(renewList_, false);
        return false;
    }
    uint32_t own = 0;
    for (const Station* station : AllStations(OwnWorld()))
        own += uint32_t(station->GetOwner()) == Self() ? 1 : 0;
    if (StationLimit() <= own) {
        WaitMonths(1, kIdle);
        return false;
    }
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    const int64_t needed = int64_t(float(row ? row->MinMoneyToStartSearch : 0) * float(StationCost()));
    if (!ignoreMoney_ && GetMoney() <= needed) {
        WaitMonths(1, kIdle);
        return false;
    }
    if (lineCandidates_.size() < 2)
        RebuildFactoryIndex();
    state_ = kTakeMode;
    return true;
}

uint32_t AIPlayer::StationLimit() const {
    // As many stations as the player has, halved at the easy difficulty and
    // doubled at the hard one. Every peer of a network game runs the
    // company and each has a local player of its own, so the player
    // measured against is the same on all: the human company with the most
    // stations (the local one in a game of one player).
    std::array<uint32_t, kPlayerSlotCount> owned{};
    for (const Station* station : AllStations(OwnWorld()))
        if (const uint32_t owner = uint32_t(station->GetOwner()); owner < kPlayerSlotCount)
            ++owned[owner];
    uint32_t local = 0;
    for (uint32_t slot = 0; slot < kGodPlayerSlot; ++slot)
        if (const Player* player = GetPlayer(OwnWorld(), slot); player && player->IsHumanPlayer())
            local = std::max(local, owned[slot]);
    const uint32_t difficulty = Difficulty();
    const uint32_t limit = difficulty == 0 ? local / 2 : difficulty == 2 ? local * 2 : local;
    // Measured against the player alone, a company would not start before
    // the player builds, and a player who builds little would keep it at
    // a line or two for good. So it always has room for two lines beyond
    // the stations its lines earn at: it grows while its lines earn.
    return std::max<uint32_t>(limit, 4 + EarningStations());
}

uint32_t AIPlayer::EarningStations() const {
    const uint32_t self = Self();
    std::vector<uint32_t> earning;
    for (const Vehicle* v : AllVehicles(OwnWorld())) {
        const VehicleSchedule* schedule = uint32_t(v->GetOwner()) == self ? v->GetSchedule() : nullptr;
        if (!schedule || (schedule->GetPeriodIncome(0) <= 0 && schedule->GetPeriodIncome(1) <= 0))
            continue;
        for (uint32_t i = 0; i < schedule->GetStopCount(); ++i)
            if (const Station* station = schedule->GetStopStation(i))
                earning.push_back(station->GetId());
    }
    std::sort(earning.begin(), earning.end());
    return uint32_t(std::unique(earning.begin(), earning.end()) - earning.begin());
}

void AIPlayer::EndLine() {
    lineCandidates_.clear();
    state_ = kLineDone;
}

uint32_t AIPlayer::WaitingVehicle() const {
    const uint32_t self = Self();
    for (const Vehicle* v : AllVehicles(OwnWorld())) {
        if (uint32_t(v->GetOwner()) != self || uint32_t(v->GetTypeIndex()) != vehicleType_ ||
            v->GetState() != -3)
            continue;
        if (std::find(retiredVehicles_.begin(), retiredVehicles_.end(), v->GetId()) != retiredVehicles_.end())
            continue;
        return v->GetId();
    }
    return 0;
}

void AIPlayer::SellVehicles() {
    std::vector<uint32_t> kept;
    for (uint32_t id : retiredVehicles_) {
        auto* v = dynamic_cast<Vehicle*>(MovingObjectFromId(OwnWorld(), id));
        if (!v)
            continue;
        if (v->GetState() == -3) {
            SellVehicleCommand sell(id, 0);
            Post(sell);
            continue;
        }
        kept.push_back(id);
    }
    retiredVehicles_ = std::move(kept);
}

void AIPlayer::TakeDownUnusedStations() {
    // Between lines every station of the company serves a line: one that
    // none of its vehicles stops at any more (the line's source closed and
    // its vehicles were sold, or the line was given up) would cost its
    // upkeep and count against the station limit for ever.
    const uint32_t self = Self();
    std::vector<uint32_t> used;
    for (const Vehicle* v : AllVehicles(OwnWorld())) {
        const VehicleSchedule* schedule = v->GetSchedule();
        if (uint32_t(v->GetOwner()) != self || !schedule)
            continue;
        for (uint32_t i = 0; i < schedule->GetStopCount(); ++i)
            if (const Station* station = schedule->GetStopStation(i))
                used.push_back(station->GetId());
    }
    for (const Station* station : AllStations(OwnWorld())) {
        const uint32_t id = station->GetId();
        if (uint32_t(station->GetOwner()) != self || std::find(used.begin(), used.end(), id) != used.end() ||
            std::find(takenDown_.begin(), takenDown_.end(), id) != takenDown_.end() || !station->IsFree(15))
            continue;
        DemolishStationCommand demolish(id);
        Post(demolish);
        takenDown_.push_back(id);
    }
}

void AIPlayer::ReviewFleet() {
    ChooseRouteTypes();
    replaceList_.clear();
    renewList_.clear();
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    if (!row)
        return;
    const uint32_t self = Self();
    std::vector<std::pair<float, uint32_t>> renew;
    for (const Vehicle* v : AllVehicles(OwnWorld())) {
        if (uint32_t(v->GetOwner()) != self || v->GetState() == -3 ||
            std::find(retiredVehicles_.begin(), retiredVehicles_.end(), v->GetId()) != retiredVehicles_.end())
            continue;
        const float age = v->GetAgeYears();
        // A vehicle whose type left the table has no successor to choose.
        if (age >= float(row->MaxOperatingTimeOfVehicles) && VehicleTable::Find(v->GetTypeIndex()))
            replaceList_.push_back(v->GetId());
        else if (age >= float(row->MinOperatingTimeOfVehicles))
            renew.push_back({age, v->GetId()});
    }
    // Oldest first; equal ages keep their order.
    std::stable_sort(renew.begin(), renew.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    renew.resize(std::min(renew.size(), renew.size() / 2 + 1));
    for (const auto& entry : renew)
        renewList_.push_back(entry.second);
}

void AIPlayer::OnNewMonth() {
    std::erase_if(failedLines_, [](const AIFailedLine& line) { return (line.mode & kSiteFailedMark) != 0; });
}

void AIPlayer::OnNewYear() {
    fleetReviewDue_ = 1;
    failedLines_.clear();
    const uint32_t self = Self();
    for (const Vehicle* v : AllVehicles(OwnWorld())) {
        if (uint32_t(v->GetOwner()) != self || v->GetState() == -3 || v->GetAgeYears() < kVehicleIdleYears)
            continue;
        const VehicleSchedule* schedule = v->GetSchedule();
        if (!schedule || schedule->GetPeriodIncome(0) > 0 || schedule->GetPeriodIncome(1) > 0)
            continue;
        if (std::find(retiredVehicles_.begin(), retiredVehicles_.end(), v->GetId()) != retiredVehicles_.end())
            continue;
        DeleteScheduleCommand drop(uint32_t(schedule->GetId()));
        Post(drop);
        retiredVehicles_.push_back(v->GetId());
    }
    if (GetMoney() < 0) {
        ++debtPeriods_;
        if (debtPeriods_ >= kDebtPeriodsToGiveUp) {
            ReplacePlayerCommand replace;
            replace.replaced = self;
            Post(replace);
        }
    } else {
        debtPeriods_ = 0;
    }
    ComputerPlayerBase::OnNewYear();
}

void AIPlayer::TransferPlanBlock() {
    uint32_t length = kAIPlanBlockSize;
    Transfer(length);
    Transfer(state_);
    Transfer(resumeState_);
    Transfer(fleetReviewDue_);
    Transfer(flagB_);
    uint8_t padding[2] = {};
    TransferInChunk(padding, 2);
    Transfer(aiRow_);
    Transfer(spare1_);
    Transfer(lineSchedule_);
    Transfer(wakeYear_);
    Transfer(wakeMonth_);
    Transfer(product_);
    Transfer(reuseEnd_);
    Transfer(mode_);
    Transfer(nextMode_);
    Transfer(vehicleType_);
    Transfer(vehicleVariant_);
    Transfer(vehicleCount_);
    Transfer(scheduleCounter_);
    for (AIStationPlan& plan : stationPlan_)
        TransferStationPlan(plan);
}

void AIPlayer::SerializeChunks(World& world) {
    const bool loading = StreamMode() == kStreamLoad;
    TransferChunks(kComputerPlayerTags, [this, loading, &world](uint32_t tag) {
        if (tag == kTagLineCandidates) {
            TransferVector(lineCandidates_);
        } else if (tag == kTagRetired) {
            TransferVector(retiredVehicles_);
        } else if (tag == kTagPlan) {
            TransferPlanBlock();
        } else if (tag == kTagBuiltLines) {
            TransferList(builtLines_, 12, [](AIBuiltLine& line) {
                Transfer(line.source);
                Transfer(line.destination);
                Transfer(line.product);
            });
        } else if (tag == kTagTurn) {
            uint32_t length = 4;
            Transfer(length);
            Transfer(world.Attached<AITurn>().slot);
        } else if (tag == kTagDebt) {
            uint32_t length = 12;
            Transfer(length);
            Transfer(debtPeriods_);
            Transfer(spare2_);
            Transfer(ignoreMoney_);
            uint8_t padding[3] = {};
            TransferInChunk(padding, 3);
        } else if (tag == kTagClock) {
            Transfer(time_);
            Transfer(vehicleWaitSteps_);
            TransferVector(replaceList_);
            TransferVector(renewList_);
            // Games saved before the company heard its route results end
            // here.
            if (!loading || ChunkBytesLeft() >= 5) {
                Transfer(routesAwaited_);
                Transfer(routeRefused_);
            }
            // Games saved before the company remembered its failed lines
            // end here.
            TransferList(failedLines_, 12, [](AIFailedLine& line) {
                Transfer(line.source);
                Transfer(line.destination);
                Transfer(line.mode);
            });
        }
    });
    if (!loading)
        return;
    // A damaged record starts over from the idle state rather than run a
    // state that does not exist or plan more vehicles than a line takes.
    if (state_ >= kAIStateCount || resumeState_ >= kAIStateCount || vehicleCount_ > 10 ||
        !AIPlayerTable::Find(int32_t(aiRow_))) {
        WorldWarning("computer company: stored plan out of range (state %u, row %u); it starts over", state_,
                     aiRow_);
        if (!AIPlayerTable::Find(int32_t(aiRow_)))
            aiRow_ = 0;
        state_ = kIdle;
        resumeState_ = 0;
        vehicleCount_ = 0;
        lineCandidates_.clear();
    }
    if (state_ == kTakeMode || state_ == kFindLine)
        RebuildFactoryIndex();
}

void InstallComputerPlayers(Game& game) {
    SetComputerPlayerFactory(game.GetWorld(), [&game](uint32_t slot) {
        // The company's limits come from the row of its slot (slot 1 takes
        // row 0), so that the opponents differ in skill.
        const uint32_t rows = uint32_t(std::max(AIPlayerTable::RowCount(), 1));
        return std::make_unique<AIPlayer>((slot == 0 ? 0 : slot - 1) % rows, uint8_t(slot), game);
    });
    FactoryPlannedHook(game.GetWorld()) = [&game](ObjectHandle id) {
        return AIPlayer::IsPlannedByAnyAI(game.GetWorld(), id);
    };
    // A company learns what became of its commands as every peer executes
    // them.
    game.SetResultHook([&game](const GameCommand& command, const CommandOutcome& outcome) {
        if (AIPlayer* ai = AIInSlot(game.GetWorld(), command.GetPlayerId()))
            ai->OnCommandResult(command, outcome);
    });
}
