// Rebuilds arbitrary bytes as an out-of-sync check message, as the host's
// referee does. A message either is refused, leaving the check as it was,
// or gives a check whose message is the same bytes (but the header's spare
// byte).
#include "gameloop/out_of_sync_check.h"
#include "check.h"
#include "gameloop/game_command.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that reading past the message is caught.
    std::vector<uint8_t> message(data, data + size);
    OutOfSyncCheck check;
    const OutOfSyncCheck empty;
    if (!check.ReadMessage(message.data(), uint32_t(size))) {
        Check(check.Payload() == empty.Payload());
        return 0;
    }
    Check(size == OutOfSyncCheck::kMessageSize);
    std::vector<uint8_t> encoded;
    // The same bytes but the header's spare byte, which nothing reads.
    message[5] = 0;
    Check(EncodeGameMessage(check, encoded) && encoded == message);
    Check(check.Compare(check));
    return 0;
}
