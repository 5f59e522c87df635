/*
 * Parses a text of numbered building-size and block-size sets into one process-wide configuration
 * and serves it by set number. Loading reads the file from the install folder into memory and
 * passes the text to the parser, which clears the old values first and then stores each set as it
 * is completed. A fault costs only the set or line it lies in: parsing goes on, but the result is
 * a refusal carrying the first fault. The getters return references into the shared configuration,
 * so a later clear or parse changes what they show.
 */
#include "economy/city_config.h"

#include "data/text_scanner.h"
#include "files/host_path.h"
#include "platform/file.h"
#include "world/game_settings.h"
#include "world/world_warnings.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr uint64_t kMaxFileBytes = uint64_t(4) << 20;
// A block side beyond any town rectangle is no size a town could lay.
constexpr uint32_t kMaxBlockSide = 255;
constexpr BlockSizeSet::Size kFixedSizes[4] = {{3, 3}, {4, 4}, {3, 4}, {4, 3}};

// All three tables are indexed by set number. The two block tables are written together, so an
// entry differs between them only by the fixed sizes at the end.
struct CityConfig {
    std::array<BuildingSizeSet, kCityConfigSets> buildingSets{};
    std::array<BlockSizeSet, kCityConfigSets> blockSets{};
    std::array<BlockSizeSet, kCityConfigSets> blockSetsWithFixed{};
};

// Records that a load or parse was attempted, not that it succeeded; clearing the configuration
// leaves it set.
bool triedToLoad = false;

CityConfig& Config() {
    static CityConfig config;
    return config;
}

// Reads the text line by line and word by word, never beyond its end.
class Reader {
public:
    // Keeps only a view, and the lines and words it hands out are views too, so the text must
    // outlive them all.
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }
    // The next line that is not blank, without its leading and trailing
    // white space; false at the end.
    bool NextLine(std::string_view& line) {
        if (AtEnd())
            return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        // Stops on the newline rather than after it, so Line() still names the line just returned
        // until the next read skips the white space.
        pos_ = end;
        while (!line.empty() && TextScanner::IsSpace(line.back()))
            line.remove_suffix(1);
        return true;
    }
    // The next word across lines; false at the end.
    bool NextWord(std::string_view& word) {
        if (AtEnd())
            return false;
        size_t end = pos_;
        while (end < text_.size() && !TextScanner::IsSpace(text_[end]))
            ++end;
        word = text_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }
    uint32_t Line() const { return line_; }

private:
    // The only place that passes a newline, which keeps the line count right however line and word
    // reads are mixed.
    void SkipSpace() {
        while (pos_ < text_.size() && TextScanner::IsSpace(text_[pos_]))
            line_ += text_[pos_++] == '\n' ? 1 : 0;
    }
    std::string_view text_;
    size_t pos_ = 0;
    uint32_t line_ = 1;
};

// A decimal number, optionally signed, filling the word.
bool ParseNumber(std::string_view word, int64_t& value) {
    // Twelve characters hold every uint32_t value and keep the sum far below the int64_t limit, so
    // the loop needs no overflow check. On failure the caller's value stays untouched.
    if (word.empty() || word.size() > 12)
        return false;
    size_t i = 0;
    bool negative = false;
    if (word[0] == '-' || word[0] == '+') {
        negative = word[0] == '-';
        i = 1;
    }
    if (i >= word.size())
        return false;
    int64_t v = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
        v = v * 10 + (word[i] - '0');
    }
    value = negative ? -v : v;
    return true;
}

bool ParseUnsigned(std::string_view word, uint32_t& value) {
    int64_t v = 0;
    if (!ParseNumber(word, v) || v < 0 || v > int64_t(UINT32_MAX))
        return false;
    value = uint32_t(v);
    return true;
}

// A hostile file logs its first faults only.
constexpr uint32_t kMaxWarnings = 20;

} // namespace

void ClearCityConfig() {
    Config() = CityConfig{};
}

bool CityConfigLoaded() {
    return triedToLoad;
}

LoadResult ParseCityConfig(std::string_view text, const std::string& source) {
    ClearCityConfig();
    triedToLoad = true;
    CityConfig& config = Config();
    Reader reader(text);
    std::string firstFault;
    uint32_t warnings = 0;
    // Keeps the first fault as the reason and logs the first few.
    auto fault = [&](const std::string& what) {
        if (firstFault.empty())
            firstFault = what;
        if (++warnings <= kMaxWarnings)
            WorldWarning("%s", what.c_str());
    };
    // Where a fault lies: the source and the line.
    auto at = [&] { return source + " line " + std::to_string(reader.Line()) + ": "; };
    auto quoted = [](std::string_view word) { return "\"" + std::string(word.substr(0, 40)) + "\""; };
    std::string_view line;
    while (reader.NextLine(line)) {
        std::vector<std::string_view> words = SplitWords(line);
        if (words.size() < 2)
            continue;
        const bool building = words[0] == "BUILDING_SIZE_DISTRIBUTION_SET_BEGIN";
        const bool block = words[0] == "BLOCK_SIZE_DISTRIBUTION_SET_BEGIN";
        if (!building && !block)
            continue;
        // Stays -1 when the word is no number, and the later fault texts then print -1.
        int64_t set = -1;
        const bool numbered = ParseNumber(words[1], set) && set >= 0 && set < int64_t(kCityConfigSets);
        // A set with a bad number is still read to its end, so its faults are reported and its
        // lines are not searched for a new set; only the storing is left out.
        if (!numbered) {
            fault(at() + "set number " + quoted(words[1]) + " is not in 0..99, the set is left out");
        }
        if (building) {
            BuildingSizeSet values{};
            bool whole = true;
            for (uint32_t i = 0; i < 24 && whole; ++i) {
                std::string_view word;
                // Fills six rows of four in reading order, across line breaks: number 13, counted
                // from 0, lands in row 3, column 1. The first bad or missing number ends the loop.
                whole = reader.NextWord(word) && ParseUnsigned(word, values[i / 4][i % 4]);
            }
            std::string_view closing;
            if (whole)
                reader.NextWord(closing);
            if (!whole) {
                fault(at() + "a building-size set needs 24 numbers, the set is left out");
            } else if (numbered) {
                // A later set with the same number replaces the earlier one.
                config.buildingSets[size_t(set)] = values;
            }
            continue;
        }
        BlockSizeSet sizes;
        bool fits = true, ended = false;
        while (reader.NextLine(line)) {
            if (line == "BLOCK_SIZE_DISTRIBUTION_SET_END") {
                ended = true;
                break;
            }
            std::vector<std::string_view> pair = SplitWords(line);
            BlockSizeSet::Size size;
            // Words after the first two are ignored. A bad line is skipped alone and the rest of
            // the set still counts.
            if (pair.size() < 2 || !ParseUnsigned(pair[0], size.width) ||
                !ParseUnsigned(pair[1], size.height) || size.width == 0 || size.height == 0 ||
                size.width > kMaxBlockSide || size.height > kMaxBlockSide) {
                fault(at() + quoted(line) + " is no block size, skipped");
                continue;
            }
            // Reading goes on past the limit to find the end line; the set is then dropped whole
            // instead of being cut short.
            if (sizes.count >= kMaxBlockSizesInFile) {
                fits = false;
                continue;
            }
            sizes.sizes[sizes.count++] = size;
        }
        if (!ended) {
            // The sizes read so far are still stored. The text names no line because the reader
            // already stands at the end of the file.
            fault(source + ": block-size set " + std::to_string(set) + " has no end line");
        }
        if (!fits) {
            fault(source + ": block-size set " + std::to_string(set) + " holds more than " +
                  std::to_string(kMaxBlockSizesInFile) + " sizes, the set is left out");
            continue;
        }
        if (!numbered)
            continue;
        config.blockSets[size_t(set)] = sizes;
        BlockSizeSet& withFixed = config.blockSetsWithFixed[size_t(set)];
        withFixed = sizes;
        // The fixed sizes follow the file's own, so the array needs room for kMaxBlockSizesInFile
        // plus four entries.
        for (const BlockSizeSet::Size& size : kFixedSizes)
            withFixed.sizes[withFixed.count++] = size;
    }
    // A refusal does not mean an empty configuration: the sets that were read whole remain in use.
    return firstFault.empty() ? LoadResult() : LoadResult::Refused(std::move(firstFault));
}

LoadResult LoadCityConfig() {
    // Clearing before the read means a missing or unreadable file leaves every set empty, not the
    // values of an earlier load.
    ClearCityConfig();
    triedToLoad = true;
    const std::string path = InstallPath() + "/" + ConfigFolderName() + "/city_config.txt";
    std::optional<std::string> hostPath = ResolveHostPath(path);
    std::string text, error;
    // When the path does not resolve, nothing is read and the error stays empty, so the reason
    // names the path alone.
    if (!hostPath || !plat::ReadWholeFile(*hostPath, text, kMaxFileBytes, &error)) {
        const std::string reason = "cannot read " + path + (error.empty() ? "" : ": " + error);
        WorldWarning("towns: %s, towns lay no street blocks", reason.c_str());
        return LoadResult::Refused(reason);
    }
    return ParseCityConfig(text, *hostPath);
}

const BuildingSizeSet& GetBuildingSizeSet(uint32_t set) {
    static const BuildingSizeSet empty{};
    return set < kCityConfigSets ? Config().buildingSets[set] : empty;
}

const BlockSizeSet& GetBlockSizeSet(uint32_t set, bool withFixedSizes) {
    static const BlockSizeSet empty{};
    if (set >= kCityConfigSets)
        return empty;
    // The fixed sizes are added only when a set is stored, so a number the file never gave yields
    // an empty set even with them asked for.
    return withFixedSizes ? Config().blockSetsWithFixed[set] : Config().blockSets[set];
}
