// Loads arbitrary bytes as the news list's chunks of a saved game. Whatever
// the bytes, the list holds no more items than the bytes could store, and
// the list saved again loads back the same.
#include "check.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "ingame/news_list.h"
#include "section_stream.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World world;
    WorldScope scope(world);
    if (!fuzz_section::ReadStream(std::span(data, size), [] { NewsList::Serialize(CurrentWorld()); }))
        return 0;
    const std::vector<NewsItem> loaded = NewsList::Items(CurrentWorld());
    Check(loaded.size() <= size);
    const std::vector<uint8_t> bytes =
        fuzz_section::WriteStream([] { Check(NewsList::Serialize(CurrentWorld())); });
    NewsList::Clear(CurrentWorld());
    Check(fuzz_section::ReadStream(bytes, [] { Check(NewsList::Serialize(CurrentWorld())); }));
    // Compared by their stored words: a loaded float may be NaN.
    const std::vector<NewsItem>& again = NewsList::Items(CurrentWorld());
    Check(again.size() == loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        uint8_t a[kNewsItemBytes], b[kNewsItemBytes];
        EncodeNewsItem(loaded[i], a);
        EncodeNewsItem(again[i], b);
        Check(std::memcmp(a, b, kNewsItemBytes) == 0);
    }
    return 0;
}
