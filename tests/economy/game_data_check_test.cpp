// The shipped game data cut short at many bytes: each cut file is refused,
// or it reads whole (the cut fell in the white space or comments after the
// last block). A half-read file is never taken.
#include "data/database.h"
#include "economy/game_data_check.h"
#include "platform/file.h"
#include "tests/sanitizer_build.h"
#include "tests/shipped_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests work on prefixes of the real data files. CutPoints picks the lengths, a reader or
// check gets each prefix as a string_view, and EndOfLastBlock gives the shortest length at which
// acceptance is allowed. The fixture keeps a private folder with copies of the two text files, so
// files can be removed or replaced without touching the shipped ones. The money test needs no
// folder: it spoils single cells of a database in memory and puts them back. A failed read here is
// recorded as a test failure, but the text is still returned and the caller goes on.
std::string Shipped(const std::string& path) {
    std::string text;
    EXPECT_TRUE(plat::ReadWholeFile(path, text)) << path;
    return text;
}

// Binary mode keeps the bytes as given, so the copies match the originals and zero bytes in the
// text are written too.
void Write(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

// Where the last block ends: the end of its last token that is no comment.
size_t EndOfLastBlock(const std::string& text, std::string_view lastToken) {
    // With "_SET_END" as the token, "AB_SET_END\n" gives 2 + 8 = 10: a cut at 10 loses just the
    // newline and may be accepted. If the token isn't found, the result is the full size, which no
    // cut reaches, so any accepted cut then fails the test.
    const size_t at = text.rfind(lastToken);
    return at == std::string::npos ? text.size() : at + lastToken.size();
}

// Every step-th byte, every byte of the last stretch and the bytes around
// each line start: the cuts that could end a block cleanly.
std::vector<size_t> CutPoints(const std::string& text, size_t step) {
    // The cuts are neither sorted nor free of duplicates. All are below text.size(), so the whole
    // text is never among them, while a non-empty text always yields the empty prefix at 0.
    std::vector<size_t> cuts;
    for (size_t at = 0; at < text.size(); at += step)
        cuts.push_back(at);
    // The size test keeps the unsigned subtraction from wrapping; a text of 64 bytes or fewer is
    // cut at each of its bytes.
    for (size_t at = text.size() > 64 ? text.size() - 64 : 0; at < text.size(); ++at)
        cuts.push_back(at);
    // A newline at 10 followed by a letter gives cuts 10, 11 and 12: without the newline, with it,
    // and with the next line's first character. Other newlines count only at offsets divisible by
    // 7. The cast is needed because isalpha is undefined for negative char values.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at % 7 == 0 || (at + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[at + 1]))))
            for (size_t near : {at, at + 1, at + 2})
                if (near < text.size())
                    cuts.push_back(near);
    }
    return cuts;
}

class GameDataCut : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        folder_ =
            fs::temp_directory_path() / ("md_data_cut_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "config");
        Write(folder_ / "station_config.txt", Shipped("gamedata/station_config.txt"));
        Write(folder_ / "config" / "city_config.txt", Shipped("gamedata/config/city_config.txt"));
    }
    void TearDown() override {
        // With the error_code overload, a failed removal doesn't throw out of the teardown.
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    fs::path folder_;
};

TEST_F(GameDataCut, TheDatabaseIsRefusedOrReadWhole) {
    const std::string text = Shipped(kShippedDatabasePath);
    Database whole;
    whole.Init();
    ASSERT_TRUE(whole.Read(text));
    ASSERT_EQ(whole.MissingSchemaTable(), "");
    // The written form of the uncut database is the reference: an accepted cut must write exactly
    // the same text, which shows that no row was lost.
    std::string wholeForm;
    ASSERT_TRUE(whole.Write(wholeForm, KindSelector::All));
    const size_t lastBlockEnd = EndOfLastBlock(text, "\"");

    // Under the sanitizers, which run the reader many times slower, every
    // fourth cut is tried.
    const std::vector<size_t> cuts = CutPoints(text, 53);
    const size_t stride = kSanitizerBuild ? 4 : 1;
    size_t refused = 0;
    for (size_t i = 0; i < cuts.size(); i += stride) {
        const size_t cut = cuts[i];
        // A fresh database per cut, so nothing read from an earlier prefix can fill a gap in this
        // one.
        Database db;
        db.Init();
        // Either step may refuse: the reader itself, or the search for a schema table that the
        // prefix didn't supply.
        const bool taken =
            db.ReadWholeText(std::string_view(text).substr(0, cut)) && db.MissingSchemaTable().empty();
        if (!taken) {
            ++refused;
            continue;
        }
        EXPECT_GE(cut, lastBlockEnd) << "a database cut at byte " << cut << " was taken";
        std::string form;
        ASSERT_TRUE(db.Write(form, KindSelector::All));
        EXPECT_EQ(form, wholeForm) << "cut at byte " << cut;
    }
    // Keeps the loop from passing with hardly any cuts tried; with a stride of 4 the bound is 250.
    EXPECT_GT(refused, 1000u / stride);

    // Empty, binary and missing files are refused with a reason.
    const fs::path path = folder_ / "MDConfig.gen";
    // The start of a program file: bytes no database begins with.
    static constexpr char kBinary[] = "\x7f"
                                      "ELF\x02\x01\x01\0\0\x03\x00>\0 ";
    // The explicit length keeps the zero bytes inside the literal, and the - 1 drops its
    // terminator.
    for (std::string_view bad : {std::string_view(), std::string_view(kBinary, sizeof kBinary - 1)}) {
        Write(path, bad);
        Database db;
        db.Init();
        EXPECT_FALSE(db.ReadFile(path.string()) && db.MissingSchemaTable().empty());
    }
    Database db;
    db.Init();
    const LoadResult missing = db.ReadFile((folder_ / "none.gen").string());
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.Reason(), "");
}

TEST_F(GameDataCut, StationLayoutsAndTownRulesAreRefusedOrReadWhole) {
    ASSERT_TRUE(LoadShippedDatabase());
    std::string fault;
    // The untouched copies must pass first, so that later refusals come from the damage done
    // below.
    ASSERT_TRUE(CheckGameDataFiles(folder_.string(), fault)) << fault;

    using Check = bool (*)(std::string_view, const std::string&, std::string&);
    struct File {
        fs::path path;
        Check check;
        std::string lastToken;
        size_t step;
    };
    // The last number is the CutPoints step: the station file is sampled at every 13th byte, the
    // town file at every single one.
    const File files[] = {{folder_ / "station_config.txt", CheckStationLayoutText, "STATION_DESC_END", 13},
                          {folder_ / "config" / "city_config.txt", CheckTownPlanText, "_SET_END", 1}};
    for (const File& file : files) {
        const std::string text = Shipped(file.path.string());
        const std::string name = file.path.filename().string();
        const size_t lastBlockEnd = EndOfLastBlock(text, file.lastToken);
        for (size_t cut : CutPoints(text, file.step)) {
            // Cleared before each check, since a file name left from an earlier refusal would
            // satisfy the search below.
            fault.clear();
            if (file.check(std::string_view(text).substr(0, cut), name, fault))
                EXPECT_GE(cut, lastBlockEnd) << name << " cut at byte " << cut << " was taken";
            else
                EXPECT_NE(fault.find(name), std::string::npos) << fault;
        }
        for (std::string_view bad :
             {std::string_view(), std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}) {
            fault.clear();
            EXPECT_FALSE(file.check(bad, name, fault));
            EXPECT_NE(fault.find(name), std::string::npos) << fault;
        }
        // A missing file, named through the folder's check.
        fs::remove(file.path);
        fault.clear();
        EXPECT_FALSE(CheckGameDataFiles(folder_.string(), fault));
        EXPECT_NE(fault.find(name + ": the"), std::string::npos) << fault;
        EXPECT_NE(fault.find("cannot be read"), std::string::npos) << fault;
        // Put back before the next file's turn, so that the folder lacks one file at a time and
        // the closing check finds it complete.
        Write(file.path, text);
    }
    fault.clear();
    EXPECT_TRUE(CheckGameDataFiles(folder_.string(), fault)) << fault;
}

// Prices and costs out of their range are refused with table, row and
// column named.
TEST(GameDataMoney, PricesAndCostsOutOfRangeAreRefusedByName) {
    Database db;
    db.Init();
    ASSERT_TRUE(db.Read(Shipped(kShippedDatabasePath)));
    std::string fault;
    ASSERT_TRUE(CheckMoneyValues(db, fault)) << fault;
    DatabaseTable* vehicles = db.FindTable("Vehicle");
    ASSERT_NE(vehicles, nullptr);
    ASSERT_FALSE(vehicles->rows.empty());
    // A row from the middle of the table; as the table isn't empty, size / 2 is always a valid
    // position.
    const int32_t row = *std::next(vehicles->rows.begin(), vehicles->rows.size() / 2);
    struct Case {
        const char* column;
        float value;
    };
    // The values lie on both sides of the range: the lowest 32-bit integer, which a float holds
    // exactly, a cost far beyond any 64-bit integer, and a cost just slightly negative.
    for (const Case& bad : {Case{"PurchasePrice", -2147483648.0f}, Case{"TravellingCostPerSquare", 1e30f},
                            Case{"TravellingCostPerSquare", -1.0f}}) {
        DatabaseCell* cell = vehicles->columns.at(bad.column).FindCell(row);
        ASSERT_NE(cell, nullptr);
        const float kept = cell->Value();
        cell->SetValue(bad.value);
        fault.clear();
        EXPECT_FALSE(CheckMoneyValues(db, fault));
        EXPECT_NE(fault.find("Vehicle row " + std::to_string(row) + " column " + bad.column),
                  std::string::npos)
            << fault;
        // Restored so that the next case has a single bad cell and the fault can name no other;
        // the check after the loop confirms that the table passes again.
        cell->SetValue(kept);
    }
    fault.clear();
    EXPECT_TRUE(CheckMoneyValues(db, fault)) << fault;
}

} // namespace
