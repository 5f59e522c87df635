// Loads arbitrary bytes as the news list's chunks of a saved game. Whatever
// the bytes, the list holds no more items than the bytes could store, and
// the list saved again loads back the same.
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "ingame/news_list.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World world;
    WorldScope scope(world);
    std::string text;
    uint32_t version = 0;
    {
        SaveStreamScope stream;
        if (!BeginSaveStream(OpenMemoryReadStream(std::span(data, size)), text, version))
            return 0;
        NewsList::Serialize(CurrentWorld());
        CloseStream();
    }
    const std::vector<NewsItem> loaded = NewsList::Items(CurrentWorld());
    Check(loaded.size() <= size);
    std::vector<uint8_t> bytes;
    {
        SaveStreamScope stream;
        std::string header(kSaveHeaderText);
        uint32_t current = kSaveStreamVersion;
        Check(BeginSaveStream(OpenMemoryWriteStream(bytes), header, current));
        Check(NewsList::Serialize(CurrentWorld()));
        Check(CloseStream());
    }
    NewsList::Clear(CurrentWorld());
    {
        SaveStreamScope stream;
        Check(BeginSaveStream(OpenMemoryReadStream(std::span(bytes)), text, version));
        Check(NewsList::Serialize(CurrentWorld()));
        CloseStream();
    }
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
