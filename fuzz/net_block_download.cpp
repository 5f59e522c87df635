// Takes arbitrary bytes as the host's answers while a client fetches a data
// block in pieces, many asked for at once: the block comes out whole, of the
// size announced and within the largest block, or the download fails; the
// requests stay in order, within the block announced and within the window
// of requests; no piece is read outside its bytes, placed out of order or
// past the block's end, and of two pieces at one offset the first counts.
#include "check.h"
#include "gameloop/game_log.h"
#include "gameloop/net_carrier.h"
#include "gameloop/net_messages.h"
#include "platform/endian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace {

// A client whose host answers the requests waiting, in order, as the input
// says. Each pump reads a byte: the number of requests answered now (its low
// two bits). Each answer is a record whose first byte chooses its form: odd,
// the next u16 bytes as a message as they stand; even, a piece message with
// the record's u32 offset (bit 1 set: the offset asked for) and its u16
// length of data.
class FedClient final : public NetCarrier {
public:
    FedClient(const uint8_t* data, size_t size, uint32_t announced)
        : data_(data), size_(size), announced_(announced) {
        connected_ = true;
        haveId_ = true;
        localPlayer_ = 1;
    }
    void Pump() override {
        if (Exhausted())
            return;
        for (uint32_t answers = data_[at_++] & 3u; answers > 0 && !asked_.empty() && !Exhausted();
             --answers) {
            Answer(asked_.front());
            asked_.pop_front();
        }
    }
    void Close() override { connected_ = false; }
    bool Exhausted() const { return at_ >= size_; }
    // The data of the first well-formed piece handed out at each offset.
    const std::map<uint32_t, std::vector<uint8_t>>& Fed() const { return fed_; }

protected:
    bool SendToHost(const uint8_t* bytes, uint32_t size) override {
        const std::optional<NetBlockRequest> request = ReadNetBlockRequest(bytes, size);
        Check(request.has_value());
        Check(request->offset == nextAsked_);
        Check(announced_ == 0 || request->offset < announced_);
        nextAsked_ += kNetBlockPieceData;
        asked_.push_back(request->offset);
        Check(asked_.size() <= kPiecesInFlight);
        return true;
    }

private:
    void Answer(uint32_t asked) {
        const uint8_t form = data_[at_++];
        if (form & 1) {
            const uint32_t length = std::min<size_t>(Take16(), size_ - at_);
            if (auto piece = ReadNetBlockPiece(data_ + at_, length))
                fed_.emplace(piece->offset, piece->data);
            TakeFromHost(data_ + at_, length);
            at_ += length;
            return;
        }
        const uint32_t offset = (form & 2) ? asked : Take32();
        const uint32_t length = Take16();
        std::vector<uint8_t> m(kNetBlockPieceSize, 0);
        plat::StoreLE32(m.data(), 0);
        m[4] = 0;
        plat::StoreLE16(m.data() + 6, kNetTypeBlockPiece);
        plat::StoreLE32(m.data() + 8, offset);
        plat::StoreLE32(m.data() + 12, length);
        const size_t copied = std::min<size_t>({length, kNetBlockPieceData, size_ - at_});
        std::memcpy(m.data() + 16, data_ + at_, copied);
        at_ += copied;
        if (auto piece = ReadNetBlockPiece(m.data(), uint32_t(m.size())))
            fed_.emplace(piece->offset, piece->data);
        TakeFromHost(m.data(), uint32_t(m.size()));
    }
    uint32_t Take16() {
        uint32_t v = 0;
        for (int i = 0; i < 2 && at_ < size_; ++i)
            v |= uint32_t(data_[at_++]) << (8 * i);
        return v;
    }
    uint32_t Take32() { return Take16() | Take16() << 16; }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    uint32_t announced_;
    uint32_t nextAsked_ = 0;
    std::deque<uint32_t> asked_;
    std::map<uint32_t, std::vector<uint8_t>> fed_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (SetGameLogSink([](const std::string&) {}), true);
    (void)quiet;
    if (size < 3 || size > 256 * 1024)
        return 0;
    // The size announced: none (the block ends with its first short piece)
    // or up to 64 KB, so that a run stays short.
    const uint32_t announced = (uint32_t(data[0]) | uint32_t(data[1]) << 8) * (data[2] & 1);
    FedClient client(data + 3, size - 3, announced);
    std::vector<uint8_t> block = {1, 2, 3};
    const bool whole = client.DownloadBlock(0, announced, block, [&](uint32_t percent) {
        Check(percent <= 100);
        return !client.Exhausted();
    });
    if (!whole) {
        Check(block == std::vector<uint8_t>({1, 2, 3}));
        return 0;
    }
    Check(announced == 0 ? block.size() <= kNetMaxBlockSize : block.size() == announced);
    // What came out is the first pieces handed out at the offsets asked for,
    // in order: whole pieces but the last, which is short when no size was
    // announced.
    size_t at = 0;
    bool shortSeen = false;
    while (at < block.size() || (announced == 0 && !shortSeen && at < kNetMaxBlockSize)) {
        Check(at % kNetBlockPieceData == 0 && !shortSeen);
        const auto piece = client.Fed().find(uint32_t(at));
        Check(piece != client.Fed().end());
        const std::vector<uint8_t>& bytes = piece->second;
        Check(at + bytes.size() <= block.size());
        Check(std::equal(bytes.begin(), bytes.end(), block.begin() + std::ptrdiff_t(at)));
        shortSeen = bytes.size() < kNetBlockPieceData;
        at += bytes.size();
    }
    Check(at == block.size());
    return 0;
}
