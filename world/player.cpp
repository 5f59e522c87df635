/*
 * Keeps a world's companies in five owned slots, books their money, names the computer companies
 * and moves the whole roster through saved games. The roster belongs to a World, while the list of
 * company names is one for the program and is filled on first use. Functions without a World
 * argument pass on the current world. Saving writes a directory of slots and kinds, then each
 * player's chunks in that same order; loading rebuilds players from the directory and lets them
 * read their chunks one after another. A load either fills the roster completely or leaves it
 * empty, and picks the current player last.
 */
#include "world/player.h"

#include "data/generated/tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "files/host_path.h"
#include "platform/file.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/money.h"
#include "world/random_streams.h"
#include "world/world.h"
#include "world/world_refusal.h"
#include "world/world_services.h"
#include "world/world_warnings.h"
#include "world/yearly_modifiers.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr uint32_t kTagCount = ChunkTag("anz");
constexpr uint32_t kTagDirectory = ChunkTag("objs");
constexpr uint32_t kTagMoney = ChunkTag("plr1");
constexpr uint32_t kTagStatistics = ChunkTag("plr2");
constexpr uint32_t kTagNames = ChunkTag("plr3");
// The chosen vehicle colour, a byte; stored only for a company that has one,
// so that its absence keeps a company's looks as they were.
constexpr uint32_t kTagVehicleColour = ChunkTag("plr4");
// The chunks listed for every player. The vehicle colour is kept apart because TransferChunks adds
// its tag only under a condition.
constexpr uint32_t kPlayerTags[] = {kTagMoney, kTagStatistics, kTagNames};

// The money block is 14 bytes: i64 money, u8 number, u8 graphic, u32 colour.
// The older block: i64 money, u8 number, 33 bytes of the manager's name.
constexpr uint32_t kOldMoneyBlockSize = 42;
constexpr uint32_t kOldNameBytes = 33;

// A line of "AINames.txt" keeps at most this many characters.
constexpr size_t kMaxNameLineLength = 159;
// 16 shifted by 20 is 16777216 bytes, the limit handed to ReadWholeFile. When the read fails, the
// names come from the AIPlayer table.
constexpr uint64_t kPlayerMaxNameListFileSize = uint64_t(16) << 20;
// Draws before the name choice stops leaving it to chance.
constexpr uint32_t kMaxNameDraws = 1000;

// Stored as two 4-byte values, the 8 bytes per entry that TransferDirectory gives to TransferList.
struct DirectoryEntry {
    uint32_t slot = 0;
    uint32_t kind = 0;
};

// The current world's players.
struct PlayerRoster final : WorldPart {
    static constexpr WorldPartId kPartId = WorldPartId::Players;
    // The slots own their players, and the index is the player's id, so a player must not be moved
    // to another slot while ids of it are in use.
    std::array<std::unique_ptr<Player>, kPlayerSlotCount> slots;
    // Points at a player without owning it. Deleting that player must clear this pointer too, as
    // DeletePlayer and DeleteAllPlayers do. Null in a network game until SetCurrentPlayer or
    // AddPlayer sets it.
    Player* current = nullptr;
};

PlayerRoster& Roster(World& world) {
    return world.Part<PlayerRoster>();
}
// Shared by all worlds, unlike the roster. An empty list means it has not been loaded yet, which
// is what makes LoadAINames read the file.
std::vector<std::string> aiNames;
// Makes the computer companies of a world; the game's assembly sets it.
struct ComputerPlayerFactory {
    std::function<std::unique_ptr<ComputerPlayerBase>(uint32_t)> make;
};

std::unique_ptr<ComputerPlayerBase> MakeComputerPlayer(World& world, uint32_t slot) {
    if (const auto& make = world.HookTable<ComputerPlayerFactory>().make)
        return make(slot);
    return std::make_unique<ComputerPlayerBase>();
}

int64_t StartingMoney() {
    const GlobalConstantsRow* row = GlobalConstantsTable::Find(0);
    return row ? int64_t(row->StartingMoney) : 0;
}

// Only the first semicolon splits: "Ann;Ann Rail;North" gives the manager "Ann" and the company
// "Ann Rail;North". An entry without one is a company name with an empty manager name.
void SplitNameEntry(const std::string& entry, std::string& name, std::string& company) {
    const size_t split = entry.find(';');
    if (split == std::string::npos) {
        name.clear();
        company = entry;
        return;
    }
    name = entry.substr(0, split);
    company = entry.substr(split + 1);
}

// A file that can't be found or read leaves the list as it was, so the caller judges success by
// the list's size.
void ReadAINamesFile() {
    const std::string path = InstallPath() + "/" + ConfigFolderName() + "/AINames.txt";
    std::optional<std::string> hostPath = ResolveHostPath(path);
    std::string text;
    if (!hostPath || !plat::ReadWholeFile(*hostPath, text, kPlayerMaxNameListFileSize))
        return;
    aiNames = ParseAINames(text);
}

void LoadAINames() {
    if (!aiNames.empty())
        return;
    ReadAINamesFile();
    // Fewer than three usable lines are thrown away as a whole, not topped up, so the list holds
    // either the file's names or the table's, not a mix.
    if (aiNames.size() >= 3)
        return;
    aiNames.clear();
    for (int32_t row = 0; row < 3; ++row) {
        const AIPlayerRow* record = AIPlayerTable::Find(row);
        // A missing row still adds an entry, ";", which splits into two empty names. The list
        // therefore has at least three entries after loading.
        aiNames.push_back(record ? record->Name + ";" + record->CompanyName : std::string(";"));
    }
}

bool NameIndexTaken(World& world, int32_t index) {
    for (const auto& player : Roster(world).slots) {
        // The kind is tested before the cast, which is valid only for computer companies.
        // Companies named from the table carry index -1 and so block no entry of the list.
        if (player && player->GetPlayerKind() == kPlayerKindComputer &&
            static_cast<const ComputerPlayerBase&>(*player).GetNameIndex() == index)
            return true;
    }
    return false;
}

void NamesFromTable(World& world, ComputerPlayerBase& player) {
    // The row follows from the slot: slot 1 takes row 0 and slot 3 takes row 2. The player must
    // already sit in its slot, since GetPlayerIndex answers 0 for one it can't find, which would
    // give row -1.
    const int32_t row = int32_t(GetPlayerIndex(world, &player)) - 1;
    // Set before the lookup, so that the company gives up its entry in the list even when the
    // table has no row and its names stay as they were.
    player.SetNameIndex(-1);
    const AIPlayerRow* record = AIPlayerTable::Find(row);
    if (!record) {
        WorldWarning("no AIPlayer row %d for a computer company's names", row);
        return;
    }
    player.SetManagerName(record->Name);
    player.SetCompanyName(record->CompanyName);
}

// The directory of the section: "anz" with the number of players, "objs"
// with {slot, kind} per player. Loading gives the count it read, if any.
void TransferDirectory(std::vector<DirectoryEntry>& entries, std::optional<uint32_t>* countRead = nullptr) {
    const bool storing = StreamMode() == kStreamStore;
    for (uint32_t step = 0; step < 2; ++step) {
        uint32_t tag = step == 0 ? kTagCount : kTagDirectory;
        BeginChunk(tag);
        if (tag == kTagCount) {
            uint32_t count = uint32_t(entries.size());
            // The count is passed on only if all four bytes were transferred. Otherwise the
            // optional stays empty and LoadPlayers skips its comparison with the directory.
            if (Transfer(count) == 4 && countRead)
                *countRead = count;
        } else if (tag == kTagDirectory) {
            TransferList(entries, 8, [](DirectoryEntry& entry) {
                Transfer(entry.slot);
                Transfer(entry.kind);
            });
        }
        EndChunk();
        // The players' own chunks follow the directory: a load stops at it.
        if (!storing && (tag == 0 || tag == kTagDirectory))
            break;
    }
}

// A damaged section loads no player at all: the caller keeps the game that
// ran before.
LoadResult RefusePlayers(World& world, const std::string& reason) {
    // Players read before the damage was found are already in their slots, so they are removed
    // here before the refusal is returned.
    DeleteAllPlayers(world);
    return RefuseWorldFile("player section refused: " + reason);
}

// In a network game the current player stays null, as DeleteAllPlayers left it. Otherwise slot 0
// is preferred and the first player answering IsHumanPlayer is the second choice. GodPlayer
// inherits the answer true, so with computer companies alone in slots 0-3 the search ends at the
// neutral player in slot 4.
void ChooseCurrentPlayerAfterLoad(World& world) {
    if (world.services.isNetworkGame && world.services.isNetworkGame())
        return;
    PlayerRoster& roster = Roster(world);
    roster.current = roster.slots[0].get();
    if (roster.current && roster.current->IsHumanPlayer())
        return;
    for (const auto& player : roster.slots) {
        if (player && player->IsHumanPlayer()) {
            roster.current = player.get();
            return;
        }
    }
}

} // namespace

Player::Player(uint8_t playerNumber) : money_(StartingMoney()), playerNumber_(playerNumber) {
    // Named with its class because a virtual call in a constructor doesn't reach a derived
    // override. Each player thus starts with statistics, and GodPlayer drops them afterwards.
    Player::ResetStatistics();
}

void Player::ResetStatistics() {
    statistics_ = std::make_unique<PlayerStatistics>();
}

void Player::OnNewYear() {
    if (statistics_) {
        const GameClock* clock = GetGameClock();
        // Without a game clock the year is taken as kFirstYear.
        statistics_->OnNewYear(clock ? clock->GetCurrentYear() : kFirstYear);
    }
}

void Player::Pay(int64_t amount, int32_t category, uint32_t extra) {
    World& world = CurrentWorld();
    // Returns before Spend or Earn, so with unlimited money the current player's statistics stand
    // still as well as the money. Other companies still pay.
    if (this == Roster(world).current && world.uiState.UnlimitedMoney)
        return;
    // The sign alone picks the path, and an amount of 0 goes to Earn. Both are virtual, so a
    // derived company can act on its payments there.
    if (amount >= 0)
        Earn(amount, category, extra);
    else
        Spend(amount, category, extra);
}

void Player::Spend(int64_t amount, int32_t category, uint32_t) {
    money_ = SaturatingAdd(money_, amount);
    // Rows 0-6 are expenses, booked as positive numbers: Pay(-500, 3, 0) lowers the money by 500
    // and adds 500 to row 3. The cast turns category -1 into a huge number, which fails the test,
    // so the money changes without being booked.
    if (statistics_ && uint32_t(category) <= 6)
        statistics_->AddToRow(uint32_t(category), SaturatingNegate(amount));
}

void Player::Earn(int64_t amount, int32_t category, uint32_t) {
    money_ = SaturatingAdd(money_, amount);
    // True for categories 7, 8 and 9 only. For 6 or less, -1 included, the unsigned subtraction
    // wraps to a huge number, so the income counts as money but is not booked.
    if (statistics_ && uint32_t(category) - 7u <= 2u)
        statistics_->AddToRow(uint32_t(category), amount);
}

int64_t Player::WouldBeCharged(int64_t amount) const {
    World& world = CurrentWorld();
    if (this == Roster(world).current && world.uiState.UnlimitedMoney)
        return 0;
    // Gives the real difference after saturation, which can be less than the amount. With 1000 and
    // a charge of 300 it is 1000 - 700 = 300; with the money just 100 above the lowest int64_t it
    // is 100. The subtraction is unsigned because signed overflow would be undefined.
    return int64_t(uint64_t(money_) - uint64_t(SaturatingAdd(money_, SaturatingNegate(amount))));
}

bool Player::CanAfford(int64_t cost) const {
    World& world = CurrentWorld();
    if (this == Roster(world).current && world.uiState.UnlimitedMoney)
        return true;
    return money_ >= cost;
}

bool Player::Serialize() {
    SerializeChunks(CurrentWorld());
    // The result carries no news of the stream; LoadPlayers asks StreamFailed after the chunks
    // have been read.
    return true;
}

void Player::SerializeMoneyBlock() {
    // The chunk's length tells the two forms apart: 8 + 1 + 1 + 4 = 14 bytes now, 8 + 1 + 33 = 42
    // before. A longer present form must stay below 42 bytes, or it would be read as the older
    // one. Storing writes the present form.
    if (StreamMode() == kStreamStore || ChunkBytesLeft() < kOldMoneyBlockSize) {
        Transfer(money_);
        Transfer(playerNumber_);
        Transfer(graphicNumber_);
        Transfer(colourIndex_);
        return;
    }
    // The older form: the manager's name in place of graphic and colour.
    Transfer(money_);
    Transfer(playerNumber_);
    char name[kOldNameBytes] = {};
    TransferInChunk(name, kOldNameBytes);
    // The name may fill all 33 bytes without a closing zero, so its length is bounded by the field
    // instead of trusting a terminator.
    managerName_.assign(name, strnlen(name, kOldNameBytes));
    graphicNumber_ = 0;
    colourIndex_ = 0;
}

void Player::TransferVehicleColour() {
    if (StreamMode() == kStreamStore) {
        Transfer(vehicleColour_);
        return;
    }
    // A chunk too short for the byte leaves the company as it was.
    if (ChunkBytesLeft() < 1)
        return;
    // A stored 255 equals kNoVehicleColour, so the company then goes back to its sign's colour
    // set.
    uint8_t colour = kNoVehicleColour;
    Transfer(colour);
    vehicleColour_ = colour;
}

void Player::SerializeChunks(World&) {
    TransferChunks({}, {});
}

void ComputerPlayerBase::SerializeChunks(World&) {
    // The computer company's chunks are skipped when no subsystem reads them.
    TransferChunks(kComputerPlayerTags, [](uint32_t) {});
}

void Player::TransferChunks(std::span<const uint32_t> extraTags, const std::function<void(uint32_t)>& extra) {
    std::vector<uint32_t> tags(std::begin(kPlayerTags), std::end(kPlayerTags));
    // A load lists the colour tag in any case, because only the file knows whether the company had
    // chosen one. Storing lists it only for a chosen colour.
    if (StreamMode() != kStreamStore || HasVehicleColour())
        tags.push_back(kTagVehicleColour);
    // Extra tags come last, so a derived company's fields are handled after the money, statistics
    // and names in the list.
    tags.insert(tags.end(), extraTags.begin(), extraTags.end());
    TransferTagList(tags, [this, &extra](uint32_t tag) {
        if (tag == kTagVehicleColour) {
            TransferVehicleColour();
        } else if (tag != kTagMoney && tag != kTagStatistics && tag != kTagNames) {
            if (extra)
                extra(tag);
        } else if (tag == kTagMoney) {
            SerializeMoneyBlock();
        } else if (tag == kTagStatistics) {
            // The neutral player has no statistics, so nothing is transferred for this tag.
            if (statistics_)
                statistics_->Serialize();
        } else if (tag == kTagNames) {
            Transfer(managerName_);
            Transfer(companyName_);
        }
    });
}

GodPlayer::GodPlayer() : Player(0) {
    SetManagerName("God Player");
    // The base constructor has already made statistics. The empty ResetStatistics override keeps a
    // later reset from bringing them back.
    DropStatistics();
}

void SetComputerPlayerFactory(std::function<std::unique_ptr<ComputerPlayerBase>(uint32_t slot)> factory) {
    SetComputerPlayerFactory(CurrentWorld(), std::move(factory));
}

void SetComputerPlayerFactory(World& world,
                              std::function<std::unique_ptr<ComputerPlayerBase>(uint32_t slot)> factory) {
    // The factory is kept per world, so each world needs its own call. An empty function brings
    // back the plain ComputerPlayerBase.
    world.HookTable<ComputerPlayerFactory>().make = std::move(factory);
}

Player* GetCurrentPlayer() {
    return GetCurrentPlayer(CurrentWorld());
}

Player* GetCurrentPlayer(World& world) {
    return world.Part<PlayerRoster>().current;
}

void SetCurrentPlayer(Player* player) {
    SetCurrentPlayer(CurrentWorld(), player);
}

void SetCurrentPlayer(World& world, Player* player) {
    // The pointer is stored as given, with no check that the player sits in one of this world's
    // slots.
    world.Part<PlayerRoster>().current = player;
}

Player* GetPlayer(uint32_t slot) {
    return GetPlayer(CurrentWorld(), slot);
}

Player* GetPlayer(World& world, uint32_t slot) {
    // An index past the last slot gives null just as an empty slot does, so callers need only one
    // test.
    return slot < kPlayerSlotCount ? world.Part<PlayerRoster>().slots[slot].get() : nullptr;
}

bool IsOtherCompanysWay(int32_t owner, int32_t player) {
    // The sign is tested before the cast to an unsigned slot. An owner of 5 or more finds no
    // player and so counts as a company that is gone.
    return owner >= 0 && owner != player && GetPlayer(uint32_t(owner)) != nullptr;
}

bool IsOtherCompanysWay(World& world, int32_t owner, int32_t player) {
    return owner >= 0 && owner != player && GetPlayer(world, uint32_t(owner)) != nullptr;
}

uint32_t GetPlayerIndex(const Player* player) {
    return GetPlayerIndex(CurrentWorld(), player);
}

uint32_t GetPlayerIndex(World& world, const Player* player) {
    const PlayerRoster& roster = world.Part<PlayerRoster>();
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot) {
        // The null test keeps a null player from matching the first empty slot. The answer 0
        // stands both for slot 0 and for a player not found.
        if (player && roster.slots[slot].get() == player)
            return slot;
    }
    return 0;
}

uint32_t CountPlayers() {
    return CountPlayers(CurrentWorld());
}

uint32_t CountPlayers(World& world) {
    const PlayerRoster& roster = world.Part<PlayerRoster>();
    uint32_t count = 0;
    // Stops at 4 to leave out the neutral player's slot.
    for (uint32_t slot = 0; slot < 4; ++slot)
        count += roster.slots[slot] ? 1 : 0;
    return count;
}

bool AddPlayer(std::unique_ptr<Player> player, bool makeCurrent) {
    return AddPlayer(CurrentWorld(), std::move(player), makeCurrent);
}

bool AddPlayer(World& world, std::unique_ptr<Player> player, bool makeCurrent) {
    PlayerRoster& roster = Roster(world);
    // All five slots are searched, so the neutral player must already be in slot 4 if a company is
    // not to land there.
    for (auto& slot : roster.slots) {
        if (!slot) {
            slot = std::move(player);
            if (makeCurrent)
                roster.current = slot.get();
            return true;
        }
    }
    return false;
}

void DeletePlayer(uint32_t slot) {
    DeletePlayer(CurrentWorld(), slot);
}

void DeletePlayer(World& world, uint32_t slot) {
    if (slot >= kPlayerSlotCount)
        return;
    PlayerRoster& roster = Roster(world);
    // Compared before the reset, while the slot still holds the pointer; afterwards the current
    // player would point at freed memory.
    if (roster.current == roster.slots[slot].get())
        roster.current = nullptr;
    roster.slots[slot].reset();
}

void DeleteAllPlayers() {
    DeleteAllPlayers(CurrentWorld());
}

void DeleteAllPlayers(World& world) {
    PlayerRoster& roster = Roster(world);
    for (auto& slot : roster.slots)
        slot.reset();
    roster.current = nullptr;
}

void CreatePlayers() {
    CreatePlayers(CurrentWorld());
}

void CreatePlayers(World& world) {
    // Makes the next use read the names file again, so an edited file takes effect with a new
    // game.
    ClearAINames();
    // The players of a previous game are deleted, not just forgotten.
    DeleteAllPlayers(world);
    PlayerRoster& roster = Roster(world);
    if (!(world.services.isNetworkGame && world.services.isNetworkGame())) {
        roster.slots[0] = std::make_unique<Player>(0);
        roster.current = roster.slots[0].get();
    }
    roster.slots[kGodPlayerSlot] = std::make_unique<GodPlayer>();
}

ComputerPlayerBase* CreateAIPlayer(int32_t excludedNameIndex, uint32_t difficulty) {
    return CreateAIPlayer(CurrentWorld(), excludedNameIndex, difficulty);
}

ComputerPlayerBase* CreateAIPlayer(World& world, int32_t excludedNameIndex, uint32_t difficulty) {
    PlayerRoster& roster = Roster(world);
    // 4 means that no slot was found. It is also where the search ends, so the neutral player's
    // slot is not handed out.
    uint32_t freeSlot = 4;
    for (uint32_t slot = 0; slot < 4 && freeSlot == 4; ++slot) {
        if (!roster.slots[slot])
            freeSlot = slot;
    }
    if (freeSlot == 4)
        return nullptr;
    std::unique_ptr<ComputerPlayerBase> made = MakeComputerPlayer(world, freeSlot);
    // The first graphic and colour numbers no other company uses.
    auto used = [&roster](auto getter, uint32_t value) {
        for (uint32_t slot = 0; slot < 4; ++slot) {
            if (roster.slots[slot] && getter(*roster.slots[slot]) == value)
                return true;
        }
        return false;
    };
    uint32_t graphic = 0;
    // Ends at 3 at the latest, since a slot is free and at most three other companies can hold
    // numbers. With 0 and 1 in use the new company gets 2.
    while (used([](const Player& p) { return uint32_t(p.GetGraphicNumber()); }, graphic))
        ++graphic;
    uint32_t colour = 0;
    while (used([](const Player& p) { return p.GetColourIndex(); }, colour))
        ++colour;
    made->SetGraphicNumber(uint8_t(graphic));
    made->SetColourIndex(colour);
    // Its vehicles wear its sign's colour set unless another company's
    // vehicles already do (a player's chosen colour): then the first that
    // none wears.
    uint32_t vehicleColour = graphic;
    // Example: the human company has graphic 0 and chose vehicle colour 1. The new company gets
    // graphic 1, finds colour 1 worn and takes 0. Without such a clash nothing is set, and its
    // vehicle colour goes on following its graphic.
    if (used([](const Player& p) { return uint32_t(p.GetVehicleColour()); }, vehicleColour)) {
        vehicleColour = 0;
        while (used([](const Player& p) { return uint32_t(p.GetVehicleColour()); }, vehicleColour))
            ++vehicleColour;
        made->SetVehicleColour(uint8_t(vehicleColour));
    }
    // Pays the difference between the money it has and the start money: with 200 in hand and a
    // start of 500 it pays 300. Category -1 keeps this out of the statistics.
    made->Pay(SaturatingAdd(GetStartMoneyForDifficulty(difficulty), SaturatingNegate(made->GetMoney())), -1,
              0);
    ComputerPlayerBase* player = made.get();
    // The company must be in its slot before it is named, because NamesFromTable derives the table
    // row from the slot. The raw pointer taken above stays valid across the move.
    roster.slots[freeSlot] = std::move(made);
    AssignAIName(world, *player, excludedNameIndex);
    return player;
}

void UpdatePlayers(World& world) {
    // Players act in slot order, the neutral one last.
    for (const auto& player : Roster(world).slots) {
        if (player)
            player->Update();
    }
}

void NotifyPlayersNewMonth(World& world) {
    for (const auto& player : Roster(world).slots) {
        if (player)
            player->OnNewMonth();
    }
}

void NotifyPlayersNewYear() {
    NotifyPlayersNewYear(CurrentWorld());
}

void NotifyPlayersNewYear(World& world) {
    for (const auto& player : Roster(world).slots) {
        if (player)
            player->OnNewYear();
    }
}

void PickAIName(uint32_t index, std::string& name, std::string& company) {
    LoadAINames();
    name.clear();
    company.clear();
    if (index < aiNames.size())
        SplitNameEntry(aiNames[index], name, company);
}

void AssignAIName(ComputerPlayerBase& player, int32_t excludedIndex) {
    AssignAIName(CurrentWorld(), player, excludedIndex);
}

void AssignAIName(World& world, ComputerPlayerBase& player, int32_t excludedIndex) {
    std::string name, company;
    // Called to load the list; the two strings it fills are overwritten or left unused.
    PickAIName(0, name, company);
    // Catches the three entries LoadAINames builds from the table, and a file of just three names
    // too. Both use the row of the company's slot instead of a random draw.
    if (aiNames.size() < 4) {
        NamesFromTable(world, player);
        return;
    }
    const uint32_t size = uint32_t(aiNames.size());
    auto allowed = [&](uint32_t r) {
        return int32_t(r) != excludedIndex && !NameIndexTaken(world, int32_t(r));
    };
    // Collected before drawing to prove that some index is allowed. Without that the loop below
    // might not end.
    std::vector<uint32_t> candidates;
    for (uint32_t r = 0; r < size; ++r) {
        if (allowed(r))
            candidates.push_back(r);
    }
    if (candidates.empty()) {
        // Every name is in use: the table's names serve.
        NamesFromTable(world, player);
        return;
    }
    // Draws from the whole list and repeats while the index is excluded or taken. After 1000 such
    // draws the next one picks among the candidates, which ends the loop. Each draw advances the
    // world's random stream, so changing their number changes what later users of the stream get.
    uint32_t r = world.runtimeRandom.Next() % size;
    for (uint32_t draws = 1; !allowed(r); ++draws) {
        r = draws < kMaxNameDraws ? world.runtimeRandom.Next() % size
                                  : candidates[world.runtimeRandom.Next() % candidates.size()];
    }
    SplitNameEntry(aiNames[r], name, company);
    player.SetManagerName(name);
    player.SetCompanyName(company);
    player.SetNameIndex(int32_t(r));
}

void ClearAINames() {
    aiNames.clear();
}

const std::vector<std::string>& GetAINames() {
    LoadAINames();
    return aiNames;
}

void SavePlayers() {
    SavePlayers(CurrentWorld());
}

void SavePlayers(World& world) {
    PlayerRoster& roster = Roster(world);
    std::vector<DirectoryEntry> entries;
    for (uint32_t slot = 0; slot < kPlayerSlotCount; ++slot) {
        if (roster.slots[slot])
            entries.push_back({slot, roster.slots[slot]->GetPlayerKind()});
    }
    TransferDirectory(entries);
    // Must run in the same slot order as the directory above: the loader gives the records to the
    // players in the order listed.
    for (const auto& player : roster.slots) {
        if (player)
            player->SerializeChunks(world);
    }
}

LoadResult LoadPlayers() {
    return LoadPlayers(CurrentWorld());
}

LoadResult LoadPlayers(World& world) {
    PlayerRoster& roster = Roster(world);
    std::vector<DirectoryEntry> entries;
    std::optional<uint32_t> count;
    TransferDirectory(entries, &count);
    // The old players go before the directory is judged, so even a refusal at this point leaves
    // the world without players.
    DeleteAllPlayers(world);
    if (StreamFailed())
        return RefusePlayers(world, "the directory is damaged: " + StreamError());
    char text[160];
    if (count && *count != entries.size()) {
        std::snprintf(text, sizeof text, "it counts %u players but its directory lists %zu", *count,
                      entries.size());
        return RefusePlayers(world, text);
    }
    for (const DirectoryEntry& entry : entries) {
        // A player still null after the branches below means the entry is refused, with the reason
        // in text.
        std::unique_ptr<Player> player;
        // Tested first because the next branch uses the slot as an array index.
        if (entry.slot >= kPlayerSlotCount) {
            std::snprintf(text, sizeof text, "slot %u lies outside the %u slots", entry.slot,
                          kPlayerSlotCount);
        } else if (roster.slots[entry.slot]) {
            std::snprintf(text, sizeof text, "slot %u is listed twice", entry.slot);
        } else if (entry.kind == kPlayerKindHuman) {
            // The number 0 only holds until the money chunk brings the stored one.
            player = std::make_unique<Player>(0);
        } else if (entry.kind == kPlayerKindGod) {
            player = std::make_unique<GodPlayer>();
        } else if (entry.kind == kPlayerKindComputer) {
            player = MakeComputerPlayer(world, entry.slot);
        } else {
            std::snprintf(text, sizeof text, "slot %u holds a player of unknown kind %u", entry.slot,
                          entry.kind);
        }
        if (!player)
            return RefusePlayers(world, text);
        // A player's records open with a chunk of its own; a listed player
        // without them would take the next one's, or load blank.
        if (PeekChunkTag() == 0) {
            std::snprintf(text, sizeof text, "the records of the player in slot %u are missing", entry.slot);
            return RefusePlayers(world, text);
        }
        player->SerializeChunks(world);
        // The player enters its slot after its chunks were read, which also marks the slot as used
        // for the duplicate test of later entries.
        roster.slots[entry.slot] = std::move(player);
    }
    // Asked before the test for leftover bytes, so that a damaged stream is reported as damage and
    // not as surplus records.
    if (StreamFailed())
        return RefusePlayers(world, "a player's records are damaged: " + StreamError());
    if (ChunkBytesLeft() > 0) {
        std::snprintf(text, sizeof text, "it holds records beyond those of its %zu listed players",
                      entries.size());
        return RefusePlayers(world, text);
    }
    ChooseCurrentPlayerAfterLoad(world);
    return {};
}

// "Ann;Ann Rail\r\n.note\n\nBob" gives two entries, "Ann;Ann Rail" and "Bob": the last line needs
// no line break.
std::vector<std::string> ParseAINames(std::string_view text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        // The carriage return goes before the length cut and the empty test, so it doesn't count
        // towards the 159 characters and a line holding nothing else is dropped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxNameLineLength)
            line.resize(kMaxNameLineLength);
        if (line.empty() || line[0] == '.')
            continue;
        names.push_back(std::move(line));
    }
    return names;
}
