// Plays arbitrary bytes as the messages a carrier hands a network session:
// time records, notices, commands and anything else, drained as the world
// loop drains them while its tick counter runs on. Nothing is read outside
// a message, a refused time record changes nothing, and turns never fall.
#include "check.h"
#include "gameloop/game_communication.h"
#include "gameloop/game_log.h"
#include "gameloop/session.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace {

struct Slots : PlayerSlots {
    bool IsOccupied(uint8_t slot) const override { return slot < 5; }
};

class FuzzCarrier : public GameCommunication {
public:
    struct Entry {
        std::vector<uint8_t> bytes;
        bool notice;
    };
    FuzzCarrier() { connected_ = true; }
    bool Send(const uint8_t*, uint32_t) override { return true; }
    NetReceive ReceiveNetMessage(uint8_t* buffer, uint32_t& size, uint32_t& sender) override {
        sender = 1;
        if (entries.empty())
            return NetReceive::Empty;
        Entry& front = entries.front();
        if (front.bytes.size() > size)
            return NetReceive::TooSmall;
        size = uint32_t(front.bytes.size());
        if (size > 0)
            std::memcpy(buffer, front.bytes.data(), size);
        const bool notice = front.notice;
        entries.pop_front();
        return notice ? NetReceive::System : NetReceive::Data;
    }
    std::deque<Entry> entries;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetGameLogSink([](const std::string&) {});
    auto owned = std::make_unique<FuzzCarrier>();
    FuzzCarrier& carrier = *owned;
    NetSession session(std::move(owned));
    Slots slots;
    // Each message: a flag byte (bit 0 a notice), a u16 length, the bytes.
    size_t at = 0;
    while (at + 3 <= size) {
        const bool notice = (data[at] & 1) != 0;
        const size_t length =
            std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
        at += 3;
        // Each message in a buffer of its own size, so that reading past it is caught.
        carrier.entries.push_back({std::vector<uint8_t>(data + at, data + at + length), notice});
        at += length;

        NetTimeRecord record{1, 2, 3.0f, 1};
        const NetTimeRecord before = record;
        const std::vector<uint8_t>& bytes = carrier.entries.back().bytes;
        if (!ReadNetTimeRecord(bytes.data(), uint32_t(bytes.size()), record)) {
            Check(record.gameTime == before.gameTime && record.allowedTime == before.allowedTime);
        } else {
            uint8_t again[kNetTimeMessageSize];
            WriteNetTimeRecord(record, again);
            Check(std::memcmp(again, bytes.data(), kNetTimeMessageSize) == 0);
        }

        const uint32_t turnBefore = session.NextTurn();
        while (session.NextReceivedCommand(slots)) {
        }
        Check(session.NextTurn() >= turnBefore);
        session.EndTick(0);
    }
    return 0;
}
