// The companies of a game: the human company, up to three computer
// companies and the neutral player that owns what belongs to nobody, in
// five slots whose index is the player id everywhere. Money changes only
// through Pay, which books it in the statistics by category.
#pragma once

#include "data/load_result.h"

#include "files/chunk_stream.h"
#include "world/player_statistics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint32_t kPlayerSlotCount = 5;
// Slot of the neutral player; as an owner id it also means "nobody".
inline constexpr uint32_t kGodPlayerSlot = 4;

enum PlayerKind : uint32_t {
    kPlayerKindHuman = 1,
    kPlayerKindGod = 2,
    kPlayerKindComputer = 3,
};

class World;

class Player {
public:
    explicit Player(uint8_t playerNumber = 0);
    virtual ~Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    virtual bool IsValid() const { return true; }
    // Replaces the statistics with fresh, zeroed ones.
    virtual void ResetStatistics();
    virtual void OnNewYear();
    virtual void OnNewMonth() {}

    // Changes the money by a signed amount (negative for a charge) and
    // books it in row `category` (-1: not booked). The current player's
    // money stands still while unlimited money is on.
    void Pay(int64_t amount, int32_t category, uint32_t extra);
    virtual void Spend(int64_t amount, int32_t category, uint32_t extra);
    virtual void Earn(int64_t amount, int32_t category, uint32_t extra);
    virtual bool CanAfford(int64_t cost) const;
    // What a charge of the amount (Pay(-amount)) would take from the money.
    int64_t WouldBeCharged(int64_t amount) const;

    const std::string& GetManagerName() const { return managerName_; }
    void SetManagerName(std::string name) { managerName_ = std::move(name); }
    const std::string& GetCompanyName() const { return companyName_; }
    void SetCompanyName(std::string name) { companyName_ = std::move(name); }

    // The player's chunks in the direction of the current stream; the
    // chunks of a world being saved or loaded.
    virtual bool Serialize();
    virtual void SerializeChunks(World& world);
    virtual uint32_t GetPlayerKind() const { return kPlayerKindHuman; }
    // Once per world tick while the game runs.
    virtual void Update() {}
    virtual bool IsHumanPlayer() const { return true; }

    int64_t GetMoney() const { return money_; }
    uint8_t GetPlayerNumber() const { return playerNumber_; }
    uint8_t GetGraphicNumber() const { return graphicNumber_; }
    void SetGraphicNumber(uint8_t number) { graphicNumber_ = number; }
    uint32_t GetColourIndex() const { return colourIndex_; }
    void SetColourIndex(uint32_t index) { colourIndex_ = index; }
    // The colour set (a sub-folder of the vehicle pictures) the company's
    // vehicles are drawn from: the one chosen for it, else its sign's, as
    // companies looked before a colour could be chosen. 255 is no colour
    // and cannot be chosen.
    uint8_t GetVehicleColour() const {
        return vehicleColour_ != kNoVehicleColour ? vehicleColour_ : graphicNumber_;
    }
    bool HasVehicleColour() const { return vehicleColour_ != kNoVehicleColour; }
    void SetVehicleColour(uint8_t colour) { vehicleColour_ = colour; }
    static constexpr uint8_t kNoVehicleColour = 255;
    PlayerStatistics* GetStatistics() { return statistics_.get(); }
    const PlayerStatistics* GetStatistics() const { return statistics_.get(); }

protected:
    void DropStatistics() { statistics_.reset(); }
    // The player's chunks followed by a derived class's, in one tag list;
    // extra transfers the fields of the extra tags.
    void TransferChunks(std::span<const uint32_t> extraTags, const std::function<void(uint32_t)>& extra);

private:
    void SerializeMoneyBlock();
    void TransferVehicleColour();

    int64_t money_ = 0;
    uint8_t playerNumber_ = 0;
    uint8_t graphicNumber_ = 0;
    uint32_t colourIndex_ = 0;
    uint8_t vehicleColour_ = kNoVehicleColour;
    std::string companyName_ = "Unnamed Company";
    std::string managerName_ = "Henrik";
    std::unique_ptr<PlayerStatistics> statistics_;
};

// The neutral player: no statistics, manager name "God Player".
class GodPlayer : public Player {
public:
    GodPlayer();
    void ResetStatistics() override {}
    uint32_t GetPlayerKind() const override { return kPlayerKindGod; }
};

// What the world knows of a computer company: its kind, that it is not
// human, and the index of its name in the company-name list (-1 when its
// names come from the AIPlayer table). The computer companies' subsystem
// derives from it and registers its factory.
// A computer company's own chunks, after the player's.
inline constexpr uint32_t kComputerPlayerTags[] = {ChunkTag("aip1"), ChunkTag("aip2"), ChunkTag("aip3"),
                                                   ChunkTag("aip4"), ChunkTag("aip5"), ChunkTag("aip6"),
                                                   ChunkTag("aip7")};

class ComputerPlayerBase : public Player {
public:
    explicit ComputerPlayerBase(uint8_t playerNumber = 0) : Player(playerNumber) {}
    uint32_t GetPlayerKind() const override { return kPlayerKindComputer; }
    bool IsHumanPlayer() const override { return false; }
    // How far, in tiles, a way the company plans may reach beyond its ends:
    // the route planner searches only that window around them, not the
    // whole map. 0 allows no way at all.
    virtual int32_t RouteSearchMargin() const { return 0; }
    int32_t GetNameIndex() const { return nameIndex_; }
    void SetNameIndex(int32_t index) { nameIndex_ = index; }
    void SerializeChunks(World& world) override;

private:
    int32_t nameIndex_ = -1;
};

// Makes the computer companies that loading and CreateAIPlayer
// create; without one, a ComputerPlayerBase.
void SetComputerPlayerFactory(std::function<std::unique_ptr<ComputerPlayerBase>(uint32_t slot)> factory);
void SetComputerPlayerFactory(World& world,
                              std::function<std::unique_ptr<ComputerPlayerBase>(uint32_t slot)> factory);

// Registry of the five slots: of the current world, or of the world given.
Player* GetCurrentPlayer();
Player* GetCurrentPlayer(World& world);
void SetCurrentPlayer(Player* player);
void SetCurrentPlayer(World& world, Player* player);
Player* GetPlayer(uint32_t slot);
Player* GetPlayer(World& world, uint32_t slot);
// Whether a way's owner reading (WorldMap::GetTrackOwner) is a company in
// play other than the player: a negative reading is nobody's, and the way of
// a company that is gone is free to all.
bool IsOtherCompanysWay(int32_t owner, int32_t player);
bool IsOtherCompanysWay(World& world, int32_t owner, int32_t player);
// The colour set a company's vehicle pictures are drawn from, on the map and
// in the windows alike; 0 without a company.
inline uint8_t VehicleColourOf(const Player* company) {
    return company ? company->GetVehicleColour() : 0;
}
// The slot of a player, 0 when it is in none.
uint32_t GetPlayerIndex(const Player* player);
uint32_t GetPlayerIndex(World& world, const Player* player);
// Occupied slots among 0-3.
uint32_t CountPlayers();
uint32_t CountPlayers(World& world);
// Into the first empty slot; false (and the player deleted) when all are
// taken.
bool AddPlayer(std::unique_ptr<Player> player, bool makeCurrent);
bool AddPlayer(World& world, std::unique_ptr<Player> player, bool makeCurrent);
void DeletePlayer(uint32_t slot);
void DeletePlayer(World& world, uint32_t slot);
void DeleteAllPlayers();
void DeleteAllPlayers(World& world);
// New game: the human company in slot 0 (none in a network game) and the
// neutral player in slot 4.
void CreatePlayers();
void CreatePlayers(World& world);
// A computer company in the first free slot among 0-3 with the next free
// graphic and colour numbers, start money for the difficulty, and a name
// (excluding that name index). Null when no slot is free.
ComputerPlayerBase* CreateAIPlayer(int32_t excludedNameIndex, uint32_t difficulty);
ComputerPlayerBase* CreateAIPlayer(World& world, int32_t excludedNameIndex, uint32_t difficulty);
void UpdatePlayers(World& world);
void NotifyPlayersNewMonth(World& world);
void NotifyPlayersNewYear();
void NotifyPlayersNewYear(World& world);

// Company names from "AINames.txt": entry `index` split at its first ";"
// into manager and company (both empty past the list's end).
void PickAIName(uint32_t index, std::string& name, std::string& company);
void AssignAIName(ComputerPlayerBase& player, int32_t excludedIndex);
void AssignAIName(World& world, ComputerPlayerBase& player, int32_t excludedIndex);
// Forgets the list, so that the next use reads the file again.
void ClearAINames();
const std::vector<std::string>& GetAINames();
// The entries of an "AINames.txt" text: lines cut to their most, empty lines
// and lines starting with "." left out.
std::vector<std::string> ParseAINames(std::string_view text);

// The section "plr" of a saved game.
void SavePlayers();
void SavePlayers(World& world);
LoadResult LoadPlayers();
LoadResult LoadPlayers(World& world);
