// A computer company: a player whose work is a state machine that picks a
// connection, plans and builds its stations and route, buys vehicles and
// gives them a schedule, one line at a time. Only one computer company
// works at a time (the turn); every lasting change it makes to the world is
// a game command posted under its own player id, while it reads the world
// directly (its trial of a line changes the map for a moment and puts it
// back).
#pragma once

#include "world/player.h"

#include <cstdint>
#include <map>
#include <vector>

class Factory;
class Game;
class World;
class GameCommand;
class Station;
struct CommandOutcome;
struct OfferedVehicleType;
struct VehicleRow;
struct FactoryLinesRow;
struct FreightSearchIndex;
struct LineSearchView;
struct TrackConversionResult;
struct PlannedTile;
struct LayoutRect;
class VehicleSchedule;

// A station the company plans or reuses. Plan 0 is an existing station a
// feeder route starts from, plans 1 and 2 the line's source and destination.
struct AIStationPlan {
    uint32_t objectId = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t direction = 0;
    uint32_t kind = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t stationId = 0;
    // 1-based number of the first load area on a route, 0 for none.
    uint32_t loadArea = 0;
};

// A road line the company finished.
// A place a station of the kind could stand on, with its rotation.
struct AIStationSite {
    int32_t x = 0, y = 0;
    uint32_t rotation = 0;
    int32_t kind = 0;
};

struct AIBuiltLine {
    uint32_t source = 0;
    uint32_t destination = 0;
    int32_t product = 0;
};

// A line whose trial failed for another reason than money: its two ends
// and the transport mode it was tried in. A line joined to the company's
// network by a feeder, for one of whose ends no station site was found,
// has kSiteFailedMark added to its mode: it is passed over for the rest of
// the month only.
struct AIFailedLine {
    uint32_t source = 0;
    uint32_t destination = 0;
    uint32_t mode = 0;
};
inline constexpr uint32_t kSiteFailedMark = 0x100;

inline constexpr int32_t kProductPassengers = 998;
inline constexpr int32_t kProductMail = 999;
inline constexpr uint32_t kAIStateCount = 18;
inline constexpr uint32_t kAIPlanBlockSize = 172;
inline constexpr uint32_t kAIStepsPerUpdate = 1000;
// PlanRoute's answer when there is no way within the company's reach.
inline constexpr int64_t kNoWay = -1;

class AIPlayer final : public ComputerPlayerBase {
public:
    enum State : uint32_t {
        kIdle = 0,
        kTakeMode = 1,
        kFindLine = 2,
        kPlanVehicles = 3,
        kSourceSite = 4,
        kDestinationSite = 5,
        kFreeLoadAreas = 6,
        kBuildLine = 7,
        kUpgradeStations = 8,
        kConnect = 9,
        kVerify = 10,
        kRouteWait = 11,
        kExtensions = 12,
        kBuyVehicle = 13,
        kMakeSchedule = 14,
        kWaitForVehicles = 15,
        kWait = 16,
        kLineDone = 17,
    };

    // game: the game the company plays in, whose world it reads and to
    // which it posts its commands.
    AIPlayer(uint32_t aiRow, uint8_t slot, Game& game);
    // A company that only plans, in a world without a game.
    AIPlayer(World& world, uint32_t aiRow, uint8_t slot);

    void Update() override;
    // The periodic check, at each year's end: retires vehicles of lines
    // that earn nothing and gives the company up after five checks in debt.
    void OnNewYear() override;
    void OnNewMonth() override;
    bool CanAfford(int64_t) const override { return true; }
    void SerializeChunks(World& world) override;
    // The company's reach: MaxLengthOfWay of its row scaled by the
    // production output modifier, the longest way it builds.
    int32_t RouteSearchMargin() const override;

    // The player in the slot whose turn comes next (3, 2, 1, 3, ...); null
    // when no computer company is left.
    static AIPlayer* NextTurn(World& world);
    static uint32_t GetTurn(World& world);
    static void SetTurn(World& world, uint32_t slot);
    // Whether a computer company of the world plans a line through the
    // object.
    static bool IsPlannedByAnyAI(World& world, uint32_t objectId);

    void WaitMonths(uint32_t months, uint32_t resumeState);
    // A candidate index 0..n-1, among the nearest ones for a low skill.
    uint32_t ChooseBySkill(uint32_t n);

    uint32_t GetState() const { return state_; }
    void SetState(uint32_t state) { state_ = state; }
    uint32_t GetAIRow() const { return aiRow_; }
    const std::vector<uint32_t>& GetLineCandidates() const { return lineCandidates_; }
    const std::vector<AIBuiltLine>& GetBuiltLines() const { return builtLines_; }
    const std::vector<AIFailedLine>& GetFailedLines() const { return failedLines_; }
    const std::vector<uint32_t>& GetRetiredVehicles() const { return retiredVehicles_; }
    uint32_t GetWakeYear() const { return wakeYear_; }
    uint32_t GetWakeMonth() const { return wakeMonth_; }
    uint32_t GetDebtPeriods() const { return debtPeriods_; }
    void SetIgnoreMoney(bool on) { ignoreMoney_ = on ? 1 : 0; }
    // Runs one state step (the work of the current state).
    bool Step();
    // Plans the way between the end tiles of two station plans within the
    // company's reach, without building it: its price (0 when it stands
    // whole already), kNoWay for no way.
    // layFirst: the tiles of a way the line lays before this one (a
    // feeder), which a track way keeps clear of but for its own ends;
    // tiles: the planned way's tiles, empty for no way.
    int64_t PlanRoute(const AIStationPlan& from, const AIStationPlan& to,
                      const std::vector<PlannedTile>* layFirst = nullptr,
                      std::vector<PlannedTile>* tiles = nullptr);
    AIStationPlan& Plan(uint32_t i) { return stationPlan_[i % 3]; }
    // A station of the line in the trial: what it costs the company (the
    // station and the extensions it adds), ok false where it cannot stand.
    // A reused station is grown to the kind whose loading area the line
    // takes, and the plan follows it.
    int64_t TrialStation(AIStationPlan& plan, bool& ok);
    // The sites a station of the mode's kind is tried on around an area
    // (x0, y0, x1, y1 inclusive): per rotation a scan rectangle by the
    // area's sides, clamped to the map, rows of y outer and x inner.
    std::vector<AIStationSite> CandidateSites(const int32_t area[4]) const;
    void SetMode(uint32_t mode) { mode_ = mode; }
    void SetProduct(int32_t product) { product_ = product; }
    uint32_t GetVehicleType() const { return vehicleType_; }
    // The number of vehicles the line being planned gets.
    uint32_t GetVehicleCount() const { return vehicleCount_; }
    uint32_t GetNextMode() const { return nextMode_; }
    uint32_t GetRoadRouteType() const { return roadRouteType_; }
    uint32_t GetRailRouteType() const { return railRouteType_; }
    const std::vector<uint32_t>& GetRenewList() const { return renewList_; }
    const std::vector<uint32_t>& GetReplaceList() const { return replaceList_; }
    // The fleet review: vehicles past the company's operating times.
    void ReviewFleet();
    // The unowned factories worth serving, by factory type: sites of raw
    // material only while enough of it is left.
    void RebuildFactoryIndex();
    const std::map<uint32_t, std::vector<uint32_t>>& GetFactoryIndex() const { return factoryIndex_; }
    // What is left of the resource a site of raw material works.
    int64_t ResourceLeft(const Factory& factory) const;
    // Whether the ground in front of each way out of a planned station lets
    // the company's way leave it (for a train, a straight run of four tiles).
    bool ConnectionPointsFree(const AIStationPlan& plan) const;
    // What became of a command the company posted, as the game executed
    // it (alike on every peer).
    void OnCommandResult(const GameCommand& command, const CommandOutcome& outcome);

private:
    AIPlayer(World& world, uint32_t aiRow, uint8_t slot, Game* game);
    // The world the company lives in: its game's.
    World& OwnWorld() const { return *world_; }
    // The company's slot in its world.
    uint32_t Self() const;
    // Answers whether the Update loop goes on after the state's work.
    bool StateIdle();
    bool StateWait();
    void FindLine();
    void PlanVehicles();
    void SourceSite();
    void DestinationSite();
    void BuildLine();
    void UpgradeStations();
    void Connect();
    void Verify();
    bool StateRouteWait();
    void BuyVehicle();
    void MakeSchedule();
    void WaitForVehicles();
    void SellVehicles();
    void TakeDownUnusedStations();
    // The road and track rows the company builds with, as built this year.
    void ChooseRouteTypes();
    // Chooses the line's vehicle type; false when none on sale carries the
    // line's product. convertible: engines that need track the company's
    // line could be converted to are offered too. onSale: whether any
    // vehicle of the mode is on sale at all (a train's engine is taken
    // whatever it carries, but there must be one).
    bool ChooseVehicleType(bool convertible = false, bool* onSale = nullptr);
    // The track row the company would convert a line to for an engine of
    // the vehicle class: on sale this year and laid over its own track; 0
    // for none.
    uint32_t ConversionRow(int32_t vehicleClass) const;
    // Whether an engine of the type needs track other than the company's.
    bool NeedsConvertedTrack(uint32_t type) const;
    // Converts the track between the schedule's first two stops for the
    // line's new vehicle type, within the money beyond what is planned.
    TrackConversionResult ConvertLineTrack(const VehicleSchedule& schedule, int32_t oldClass,
                                           int64_t planned);
    // Whether an engine of the type finds a way between plans 1 and 2.
    bool LineCarries(uint32_t type) const;
    bool CanCarry(const OfferedVehicleType& entry) const;
    // One attempt of the line search at a town pair or a freight chain;
    // view: what the attempts read of the world, gathered once a search.
    bool TownSearch(int32_t product, LineSearchView& view);
    bool FreightSearch(int32_t row, LineSearchView& view);
    // Whether the chain's second member stands within the row's distances
    // of the source; for a source the company serves, one it does not carry
    // to from there yet.
    bool HasNextMember(const FactoryLinesRow& row, uint32_t sourceId, bool ownSource,
                       const FreightSearchIndex& index) const;
    // The sources of the chain's first member a freight line is drawn from:
    // those no one serves or plans on before shared ones, the company's
    // own last; on track those within the reach of its network first.
    std::vector<uint32_t> PreferredSources(const FactoryLinesRow& row, const std::vector<uint32_t>& sources,
                                           LineSearchView& view) const;
    // The objects served at the other end of the company's lines of the
    // mode that serve the town, either way, sorted: on the road the lines
    // of the product only (mail may run beside passengers), on track every
    // line (the track between their stations stands whole already, and a
    // second train there would meet the first head-on).
    std::vector<uint32_t> TownsRunFrom(uint32_t townId, const LineSearchView& view) const;
    // Whether the line between the two objects failed its trial in the
    // mode this year, or found no station site this month, in either
    // direction.
    bool FailedThisYear(uint32_t a, uint32_t b) const;
    bool GetFactoryArea(uint32_t objectId, int32_t (&rect)[4]);
    bool FindStationSite(int32_t refX, int32_t refY, AIStationPlan& plan, const int32_t* keepAway);
    bool RailNetworkCheck(LineSearchView& view);
    // Whether a vehicle on sale serves the chosen line (product -1: the
    // source's first output).
    bool HasVehicleOnSale();
    // A station of the company's network a line of the mode may start
    // from: a loading area of it lies on a way, or it can grow one.
    bool IsUsableNetworkStation(const Station& station) const;
    // Whether the view's station i (of the company and the mode) is usable
    // so; asked once a search.
    bool IsUsableNetworkStation(LineSearchView& view, size_t i) const;
    // The company's stations of the mode that are usable so, in object
    // order.
    std::vector<const Station*> UsableNetworkStations(LineSearchView& view) const;
    // Whether the object lies within the distance of a station of the
    // network that a later track line may start at.
    static bool NearNetwork(World& world, uint32_t objectId, const std::vector<const Station*>& network);
    void FreeLoadAreas();
    void BuildStationExtentions();
    // The tile a way to the plan's station ends at: its entrance on the
    // road, the loading point of its loading area on track.
    bool EndTile(const AIStationPlan& plan, int32_t& x, int32_t& y) const;
    uint32_t RouteRow() const;
    // Whether the line's source is served by another company's station
    // already and its way of the steps winds to more than twice the
    // distance of its ends and a station radius: around the others' track
    // it costs more than the share of the goods it gets earns.
    bool WindsToASharedSource(const AIStationPlan& from, const AIStationPlan& to, size_t steps) const;
    // The answer of the upgrade command that grows the station to its next
    // kind (next, -1 for none): refused, or what it books and, as its
    // tile, where the grown station stands.
    CommandOutcome AskUpgrade(const Station& station, int32_t& next) const;
    bool PostUpgrade(AIStationPlan& plan);
    bool CanRaise(const Station& station) const;
    // The tiles of a planned station a way may reach as once it stands: its
    // entrance on the road, its loading area on track (then true).
    bool TrialOpenRect(const AIStationPlan& plan, LayoutRect& open) const;
    // Clears a new station's site for the trial as building it would: the
    // site marked, its decorations removed (into the open change log) and
    // the ways on it reset but for the tiles a way reaches it on, with the
    // connections of the ways next to it updated. The keeper takes every
    // cell this changes.
    void ClearTrialSite(const AIStationPlan& plan, class MapCellKeeper& keeper);
    void PostRoute(AIStationPlan& from, AIStationPlan& to);
    uint32_t LoadUnits() const;
    // A line given up once its construction was posted: the new track its
    // routes laid is taken up and the stations built for it are taken down.
    void TakeBackLine(const uint32_t (&builtStations)[2]);
    // Replaces or renews the list's first vehicle; true when the line's
    // vehicle is to be bought.
    bool ReplaceVehicle(std::vector<uint32_t>& list, bool replace);
    const Station* OwnStationNear(const int32_t (&area)[4]) const;
    uint32_t WaitingVehicle() const;
    void EndLine();
    // The company's stations at which one of its lines has earned in the
    // running or the last period.
    uint32_t EarningStations() const;
    // How many stations the company may own before it starts a line.
    uint32_t StationLimit() const;
    uint32_t Difficulty() const;
    // What a station of the mode's kind costs with the extensions the
    // company builds with it, where no site is chosen yet.
    int64_t StationCost() const;
    // What the extensions the company adds to a station of the kind cost.
    int64_t ExtensionsCost(int32_t kind) const;
    void Post(class GameCommand& command);
    void TransferPlanBlock();

    World* world_;
    // The game whose commands the company posts and whose clock it reads.
    Game* game_ = nullptr;
    std::vector<uint32_t> lineCandidates_;
    std::vector<uint32_t> retiredVehicles_;
    std::vector<AIBuiltLine> builtLines_;
    // The plan block.
    uint32_t state_ = kIdle;
    uint32_t resumeState_ = 0;
    uint8_t fleetReviewDue_ = 0;
    uint8_t flagB_ = 1;
    uint32_t aiRow_ = 0;
    uint32_t spare1_ = 0;
    int32_t lineSchedule_ = -1;
    uint32_t wakeYear_ = 0;
    uint32_t wakeMonth_ = 0;
    int32_t product_ = 0;
    uint32_t reuseEnd_ = 0;
    uint32_t mode_ = 0;
    uint32_t nextMode_ = 0;
    uint32_t vehicleType_ = 0;
    uint32_t vehicleVariant_ = 0;
    uint32_t vehicleCount_ = 0;
    uint32_t scheduleCounter_ = 0;
    AIStationPlan stationPlan_[3];
    // After the plan block.
    uint32_t debtPeriods_ = 0;
    uint32_t spare2_ = 0;
    // A new company's first line is not held back by money.
    uint8_t ignoreMoney_ = 1;
    uint32_t time_ = 0;
    uint32_t roadRouteType_ = 0;
    uint32_t railRouteType_ = 0;
    std::map<uint32_t, std::vector<uint32_t>> factoryIndex_;
    std::vector<uint32_t> replaceList_;
    std::vector<uint32_t> renewList_;
    uint32_t timeStep_ = 100;
    // Steps spent in state 15, so that a purchase that never arrives does
    // not hold the turn for ever.
    uint32_t vehicleWaitSteps_ = 0;
    // The line's route commands posted and not yet carried out, and
    // whether one of them was refused: its stations would stand unjoined.
    uint32_t routesAwaited_ = 0;
    uint8_t routeRefused_ = 0;
    // Lines whose trial failed this year for another reason than money (no
    // way within reach, no room for a station): the line search passes
    // over them until the year's end, when the world may have changed.
    // Without this a company with room to grow would try the same line
    // again at once, for ever. Feeder lines that found no station site
    // are passed over until the month's end only.
    std::vector<AIFailedLine> failedLines_;
    // Stations whose demolition the company posted in this tick (carried
    // out at its end), so that none is posted twice.
    std::vector<uint32_t> takenDown_;
};

// Installs the computer companies into a game: loading and CreateAIPlayer
// make AIPlayers that post their commands into this game.
void InstallComputerPlayers(Game& game);
