// Takes arbitrary bytes as the host's answers while a client fetches a data
// block in pieces: the block comes out whole, of the size announced and
// within the largest block, or the download fails; no piece is read
// outside its bytes, placed out of order or past the block's end.
#include "gameloop/game_log.h"
#include "gameloop/net_carrier.h"
#include "gameloop/net_messages.h"
#include "platform/endian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// A client whose host answers each request with the next record of the
// input. A record's first byte chooses its form: odd, the next u16 bytes
// as a message as they stand; even, a piece message with the record's u32
// offset (bit 1 set: the offset asked for) and its u16 length of data.
class FedClient final : public NetCarrier {
public:
    FedClient(const uint8_t* data, size_t size) : data_(data), size_(size) {
        connected_ = true;
        haveId_ = true;
        localPlayer_ = 1;
    }
    void Pump() override {}
    void Close() override { connected_ = false; }
    bool Exhausted() const { return at_ >= size_; }
    // The data of the well-formed pieces handed out, in order.
    const std::vector<uint8_t>& Fed() const { return fed_; }

protected:
    bool SendToHost(const uint8_t* bytes, uint32_t size) override {
        const std::optional<NetBlockRequest> request = ReadNetBlockRequest(bytes, size);
        Check(request.has_value());
        if (Exhausted())
            return true;
        const uint8_t form = data_[at_++];
        if (form & 1) {
            const uint32_t length = std::min<size_t>(Take16(), size_ - at_);
            if (auto piece = ReadNetBlockPiece(data_ + at_, length);
                piece && piece->offset == request->offset)
                fed_.insert(fed_.end(), piece->data.begin(), piece->data.end());
            TakeFromHost(data_ + at_, length);
            at_ += length;
            return true;
        }
        const uint32_t offset = (form & 2) ? request->offset : Take32();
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
        if (offset == request->offset && length <= kNetBlockPieceData)
            fed_.insert(fed_.end(), m.begin() + 16, m.begin() + 16 + length);
        TakeFromHost(m.data(), uint32_t(m.size()));
        return true;
    }

private:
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
    std::vector<uint8_t> fed_;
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
    FedClient client(data + 3, size - 3);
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
    // What came out is what the pieces at the offsets asked for held, in order.
    Check(block == client.Fed());
    return 0;
}
