// Takes arbitrary bytes as every network message of the carrier: each
// reader either refuses them or yields fields that write back to the same
// bytes; the host's services take them from a client, and a client takes
// them from the host, without reading outside them or trusting a field.
#include "gameloop/net_messages.h"
#include "check.h"
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/loopback_carrier.h"
#include "platform/endian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A client that takes any bytes as if the host had sent them.
class FromHost final : public NetCarrier {
public:
    FromHost() { connected_ = true; }
    void Take(const uint8_t* bytes, uint32_t size) { TakeFromHost(bytes, size); }
    void Pump() override {}
    void Close() override { connected_ = false; }

protected:
    bool SendToHost(const uint8_t*, uint32_t) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (SetGameLogSink([](const std::string&) {}), true);
    (void)quiet;
    if (size > 64 * 1024)
        return 0;
    const std::vector<uint8_t> m(data, data + size);
    const uint32_t n = uint32_t(size);
    if (auto time = ReadNetTime(m.data(), n)) {
        const std::vector<uint8_t> again = WriteNetTime(*time);
        Check(again.size() == size && std::memcmp(again.data(), data, 4) == 0);
        Check(time->allowedTime >= time->gameTime);
    }
    if (auto id = ReadNetPlayerId(m.data(), n))
        Check(*id > 0 && *id < kNetMaxPlayers);
    if (auto flags = ReadNetPlayerFlags(m.data(), n))
        Check(ReadNetPlayerFlags(WriteNetPlayerFlags(*flags).data(), kNetPlayerFlagsSize) == flags);
    if (auto request = ReadNetFlagRequest(m.data(), n)) {
        Check(request->bit < 8 && request->player < kNetMaxPlayers);
        const std::vector<uint8_t> again = WriteNetFlagRequest(m[4], *request);
        Check(std::memcmp(again.data() + 8, data + 8, 9) == 0);
    }
    if (auto request = ReadNetBlockRequest(m.data(), n))
        Check(request->block < kNetBlockCount);
    if (auto piece = ReadNetBlockPiece(m.data(), n)) {
        Check(piece->data.size() <= kNetBlockPieceData);
        Check(piece->data.empty() || std::memcmp(piece->data.data(), data + 16, piece->data.size()) == 0);
    }
    if (auto check = ReadNetCheck(m.data(), n))
        Check(check->words[1] == check->gameTime);
    if (auto mask = ReadNetPlayers(m.data(), n))
        Check(*mask < (1u << kNetMaxPlayers));
    if (auto name = ReadNetPlayerName(m.data(), n)) {
        Check(!name->empty() && name->size() <= kNetPlayerNameMax);
        Check(WriteNetPlayerName(*name) == m);
    }
    if (auto version = ReadNetHostQuery(m.data(), n))
        Check(WriteNetHostQuery(*version) == m);
    if (auto answer = ReadNetHostAnswer(m.data(), n)) {
        Check(answer->players <= answer->maxPlayers && answer->maxPlayers <= kNetMaxPlayers);
        Check(WriteNetHostAnswer(*answer) == m);
    }

    // The host takes the bytes from a client; the client stays the same
    // player or is dropped, and the host goes on serving.
    auto host = LoopbackCarrier::HostSession(1, [] { return 0u; });
    Check(host->Host()->StoreBlock(0, std::vector<uint8_t>(3000, 1)));
    NetRefusal refusal;
    auto client = LoopbackCarrier::Join(*host, 1, refusal);
    Check(client != nullptr);
    host->Host()->SetSynchronisation(true);
    // The host's own check of time 0: a client's check of that time that
    // differs from it drops the client, never the host's verdict.
    std::vector<uint8_t> own(kNetCheckSize, 0);
    plat::StoreLE16(own.data() + 6, kNetTypeCheck);
    host->Send(own.data(), uint32_t(own.size()));
    client->SendRaw(m.data(), n);
    host->Pump();
    client->Pump();
    Check(host->ConnectedPlayers() == (client->IsConnected() ? 2 : 1));
    Check(host->Host()->InSync());
    std::vector<uint8_t> buffer(kMaxGameMessageSize);
    uint32_t got = uint32_t(buffer.size()), sender = 0;
    while (host->ReceiveNetMessage(buffer.data(), got, sender) != NetReceive::Empty)
        got = uint32_t(buffer.size());

    FromHost peer;
    peer.Take(m.data(), n);
    Check(peer.LocalPlayerId() < kNetMaxPlayers);
    got = uint32_t(buffer.size());
    while (peer.ReceiveNetMessage(buffer.data(), got, sender) != NetReceive::Empty) {
        Check(got <= kMaxGameMessageSize);
        got = uint32_t(buffer.size());
    }
    return 0;
}
