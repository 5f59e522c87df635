// The out-of-sync check of a network game: a snapshot of values that differ
// as soon as two peers' worlds differ (the next value of the world's random
// generator, the game time, every company's money). The world loop posts
// one every minute of game time; the host's referee compares the checks of
// all peers. No command is ever made of it: it changes nothing.
#pragma once

#include "gameloop/game_command.h"

#include <array>
#include <cstdint>

class Game;

class OutOfSyncCheck final : public CommandIdentity<OutOfSyncCheck, 12> {
public:
    static constexpr uint32_t kPayloadSize = 296;
    static constexpr uint32_t kMessageSize = kGameMessageHeaderSize + kPayloadSize;
    // Compare looks at the words before the company name and the text.
    static constexpr uint32_t kComparedWords = 30;
    // The game time between two checks, in ms.
    static constexpr uint32_t kPeriodMs = 60000;
    // The slot it carries when there is no local player.
    static constexpr uint32_t kNoLocalPlayer = 100;

    // Offsets in the payload.
    static constexpr uint32_t kRandomAt = 0;
    static constexpr uint32_t kTimeAt = 4;
    static constexpr uint32_t kMoneyAt = 8;
    static constexpr uint32_t kSequenceAt = 48;
    static constexpr uint32_t kSourceAt = 52;
    static constexpr uint32_t kSourceSize = 64;
    static constexpr uint32_t kLineAt = 116;
    static constexpr uint32_t kCompanyAt = 120;
    static constexpr uint32_t kCompanySize = 33;
    static constexpr uint32_t kTextAt = 153;
    static constexpr uint32_t kTextSize = 128;
    static constexpr uint32_t kLocalSlotAt = 284;
    static constexpr uint32_t kPlayerCountAt = 288;

    // An empty check, to be filled by ReadPayload or ReadMessage.
    OutOfSyncCheck();
    // The check of the game now. It draws one value of the world's random
    // generator, so every peer makes it in the same tick.
    OutOfSyncCheck(Game& game, const char* source, uint32_t line, const char* text);

    // Rebuilds a check from a whole received message (header and payload):
    // false, with the check unchanged, unless it is a command message of
    // this type and size.
    bool ReadMessage(const uint8_t* message, uint32_t size);
    // True exactly when the first 30 words of the two payloads are equal.
    bool Compare(const OutOfSyncCheck& other) const;

    CommandOutcome Execute(Game&) override { return CommandOutcome::Accepted(); }
    bool WritePayload(std::vector<uint8_t>& out) const override;
    bool ReadPayload(const uint8_t* bytes, uint32_t size) override;
    const char* Name() const override { return "OutOfSyncCheck"; }
    // A check is made by the world loop only, never from numbers.
    bool SetFields(const std::vector<int64_t>&) override { return false; }

    uint32_t GetRandomValue() const { return Word(kRandomAt); }
    uint32_t GetGameTime() const { return Word(kTimeAt); }
    int64_t GetMoney(uint32_t slot) const;
    uint32_t GetSequenceNumber() const { return Word(kSequenceAt); }
    uint32_t GetLine() const { return Word(kLineAt); }
    uint32_t GetLocalSlot() const { return Word(kLocalSlotAt); }
    uint32_t GetPlayerCount() const { return Word(kPlayerCountAt); }
    // A zero-padded text field of the payload, up to its first zero.
    std::string Field(uint32_t at, uint32_t size) const;
    const std::array<uint8_t, kPayloadSize>& Payload() const { return payload_; }

private:
    uint32_t Word(uint32_t at) const;
    void PutText(uint32_t at, uint32_t size, const char* text);

    std::array<uint8_t, kPayloadSize> payload_{};
};
