// The database text file: its exact layout, reading and merging, the
// round trip of every cell kind, and malformed files failing cleanly.
#include "database_fixture.h"

#include "platform/file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <unistd.h>

namespace {

// Every cell kind, comments, a table column and an unknown table, which
// sorts before the others.
constexpr std::string_view kFile = R"(# database for the text tests
Alpha 0 4 2 1
Count Enabled Label Name
MASTER_VALUE MASTER_FLAG MASTER_STRING MASTER_STRXLAT
0 -1e37 1e37  1
2 3
"count comment" "flag comment"
0  12.5 1 "label zero" "name zero" "alt zero"
1  nan 0 "label
two lines" "name one" ""
Grid MASTER_TABLE
4 "grid comment"
0 2 3 1 2 3 4 5 6
1 0 0
# between blocks
Able 7 2 1 0
Extra Words
Mission_Flag Mission_StrXlat
0
1
""
3 1 "x"   "y"
)";

// kFile as the writer lays it out with W = 2.
constexpr std::string_view kWritten = "Able   2   2   1   0\n"
                                      "\tExtra\tWords\n"
                                      "          \tMission_Flag\tMission_StrXlat\n"
                                      "              \t0  \t1  \n"
                                      "              \t\"\"\t  \n"
                                      "\n"
                                      "3         \t1 \t\"x\"  \"y\"\n"
                                      "\n\n"
                                      "Alpha   0   4   2   1\n"
                                      "\tCount\tEnabled\tLabel\tName\n"
                                      "          \tMASTER_VALUE\tMASTER_FLAG\tMASTER_STRING\tMASTER_STRXLAT\n"
                                      "              \t0 -1e+37  1e+37\t1  \t2  \t3  \n"
                                      "              \t\"count comment\"\t\"flag comment\"\t  \t  \n"
                                      "\n"
                                      "0         \t12.5\t1 \t\"label zero\"\t\"name zero\"  \"alt zero\"\n"
                                      "1         \t0 \t0 \t\"label\ntwo lines\"\t\"name one\"  \"\"\n"
                                      "Grid\tMASTER_TABLE\n"
                                      "\t4  \n"
                                      "\t\"grid comment\"\n"
                                      "0\t2 3\n1    2    3    \n4    5    6    \n\n"
                                      "1\t0 0\n\n"
                                      "\n"
                                      "\n\n"
                                      "Beta   1   3   0   0\n"
                                      "\tLevel\tTotal\tNote\n"
                                      "          \tMission_Value\tMASTER_VALUE\tMission_String\n"
                                      "              \t0 -1e+37  1e+37\t2 -1e+37  1e+37\t1  \n"
                                      "              \t\"\"\t\"\"\t  \n"
                                      "\n"
                                      "\n\n";

// Renders every kind of column to a string, so that two databases can be compared by their file
// text. Write's own result is not passed on, so tests that care about it call Write themselves.
std::string TextOf(Database& db) {
    std::string text;
    db.Write(text, KindSelector::All);
    return text;
}

class DatabaseTextTest : public DatabaseTestBase, public ::testing::Test {
protected:
    // Table and column must both exist: neither lookup is checked before it is dereferenced.
    const DatabaseColumn& Column(std::string_view table, std::string_view column) {
        return db.FindTable(table)->columns.find(column)->second;
    }
    // The row must have a cell in the column, since a missing one would be dereferenced as null.
    // The reference points into db, so a test takes it anew after another read.
    const DatabaseCell& Cell(std::string_view table, std::string_view column, int32_t row) {
        return *Column(table, column).FindCell(row);
    }
};

// Pins the layout byte for byte. Tables and columns come out by name, whatever their order in the
// input. Able asks for index 7 but is written with 2, after Alpha 0 and Beta 1. Beta is not in
// kFile at all and still gets its block, from the schema.
TEST_F(DatabaseTextTest, WritesTheFileLayout) {
    ASSERT_TRUE(db.Read(kFile));
    // A good read logs nothing, not even for a table the schema lacks.
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(WriteText(), kWritten);
}

// Checks the values in memory, which the layout test cannot tell apart: a cell without a value and
// a cell holding 0 are both written as 0.
TEST_F(DatabaseTextTest, ReadsEveryCellKind) {
    ASSERT_TRUE(db.Read(kFile));
    EXPECT_EQ(db.FindTable("Alpha")->rows, (std::set<int32_t>{0, 1}));
    EXPECT_EQ(Cell("Alpha", "Count", 0).Value(), 12.5f);
    // The file says nan here, which reads as a cell without a value.
    EXPECT_FALSE(Cell("Alpha", "Count", 1).HasValue());
    EXPECT_EQ(Cell("Alpha", "Enabled", 0).Flag(), 1);
    EXPECT_EQ(Cell("Alpha", "Label", 1).Text(), "label\ntwo lines");
    EXPECT_EQ(Cell("Alpha", "Name", 0).Text(), "name zero");
    EXPECT_EQ(Cell("Alpha", "Name", 0).AltText(), "alt zero");
    // The line "0 2 3 1 2 3 4 5 6" is row 0, then 2 rows by 3 columns, then the cells row by row.
    // Cell takes the column first, so Cell(2, 1) is the third cell of the second row, 6.
    const ValueTable& grid = Cell("Alpha", "Grid", 0).Table();
    ASSERT_EQ(grid.RowCount(), 2u);
    ASSERT_EQ(grid.ColumnCount(), 3u);
    EXPECT_EQ(grid.Cell(2, 1), 6.0f);
    // "1 0 0" is row 1 with a table of no rows and no columns: the cell exists, only its table is
    // empty.
    EXPECT_EQ(Cell("Alpha", "Grid", 1).Table().RowCount(), 0u);
    EXPECT_EQ(Column("Alpha", "Count").comment, "count comment");
    EXPECT_EQ(Column("Alpha", "Grid").comment, "grid comment");
    EXPECT_EQ(Column("Alpha", "Grid").index, 4);

    // The unknown table and its columns are created, typed, without setters.
    const DatabaseColumn& words = Column("Able", "Words");
    EXPECT_EQ(words.type, type_code::kMissionStrXlat);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(words.setter));
    // Both quoted texts of a StrXlat cell count: "x" is the text and "y" the alternative one,
    // however many blanks stand between them.
    EXPECT_EQ(Cell("Able", "Words", 3).AltText(), "y");
}

// What the writer produces must read back to exactly the same text, with every cell kind of kFile
// in it.
TEST_F(DatabaseTextTest, RoundTripIsStable) {
    ASSERT_TRUE(db.Read(kFile));
    const std::string first = WriteText();
    // Each round starts from a new database and the same text, so nothing left over from an
    // earlier read can hide a loss.
    for (int round = 0; round < 2; ++round) {
        Database again;
        again.InitFromSchema(schema.Rows());
        ASSERT_TRUE(again.Read(first));
        std::string text;
        ASSERT_TRUE(again.Write(text, KindSelector::All));
        EXPECT_EQ(text, first);
    }
}

// A stream's usual six digits would turn 1234567 into 1.23457e+06, which reads back as 1234570.
// The values here cover that, fractions without an exact binary form, a subnormal, one near the
// largest float, and negative zero.
TEST_F(DatabaseTextTest, RoundTripKeepsValuesTheSixDigitFormWouldChange) {
    const float values[] = {1234567.0f, 0.1f,    1.0f / 3.0f, 16777216.0f, -2.5e-7f,
                            1e-40f,     3.4e38f, -0.0f,       100000.0f};
    DatabaseTable& alpha = *db.FindTable("Alpha");
    DatabaseColumn& count = alpha.columns.at("Count");
    for (int32_t row = 0; row < int32_t(std::size(values)); ++row) {
        alpha.rows.insert(row);
        // The cell has just been made by operator[], so it gets its column's type before its
        // value.
        count.cells[row].SetType(count.type);
        count.cells[row].SetValue(values[row]);
    }
    // The limits in a column's header must survive as exactly as the cells. Several values lie
    // below this minimum, 0.1 among them, and still come back unchanged: reading does not clamp to
    // the limits.
    count.minValue = 0.3f;
    // The rows were added by hand, so the other columns still lack cells for them. This restores
    // one cell per row in every column before writing.
    for (auto& [name, column] : alpha.columns)
        column.SyncWithRows();
    const std::string text = WriteText();
    // The tabs on both sides make each search match a whole cell, not part of a longer number. The
    // expected forms are the short ones, such as 0.1 rather than 0.100000001.
    EXPECT_NE(text.find("\t1234567\t"), std::string::npos);
    EXPECT_NE(text.find("\t0.1\t"), std::string::npos);
    EXPECT_NE(text.find("\t100000\t"), std::string::npos);
    EXPECT_NE(text.find("\t3.4e+38\t"), std::string::npos);

    Database back;
    back.InitFromSchema(schema.Rows());
    back.SetLog(&log);
    ASSERT_TRUE(back.Read(text)) << log.str();
    const DatabaseColumn& read = back.FindTable("Alpha")->columns.at("Count");
    EXPECT_EQ(read.minValue, 0.3f);
    for (int32_t row = 0; row < int32_t(std::size(values)); ++row) {
        EXPECT_EQ(read.FindCell(row)->Value(), values[row]) << row;
        // -0.0 equals 0.0 in a comparison, so only the sign bit shows whether the minus survived.
        EXPECT_EQ(std::signbit(read.FindCell(row)->Value()), std::signbit(values[row])) << row;
    }
}

// A header number normally takes three places after a blank. A longer one must push the line out
// rather than run into its neighbour: "Alpha 1234   4 1000   1" still splits into five tokens.
TEST_F(DatabaseTextTest, HeaderNumbersStaySeparable) {
    DatabaseTable& alpha = *db.FindTable("Alpha");
    alpha.index = 1234;
    for (int32_t row = 0; row < 1000; ++row)
        alpha.rows.insert(row);
    // Gives each column its cells for the thousand rows inserted directly above.
    for (auto& [name, column] : alpha.columns)
        column.SyncWithRows();
    db.FindTable("Beta")->index = 12;
    const std::string text = WriteText();
    EXPECT_EQ(text.substr(0, text.find('\n')), "Alpha 1234   4 1000   1");
    EXPECT_NE(text.find("\nBeta  12   3   0   0\n"), std::string::npos);

    Database back;
    back.InitFromSchema(schema.Rows());
    ASSERT_TRUE(back.Read(text)) << log.str();
    EXPECT_EQ(back.FindTable("Alpha")->index, 1234);
    EXPECT_EQ(back.FindTable("Alpha")->rows.size(), 1000u);
}

// The writer takes W from the width set on the stream. With 12, names and cells are padded to
// twelve places, so "Alpha" gets seven blanks before its first number's own four places.
TEST_F(DatabaseTextTest, FieldWidthComesFromTheStream) {
    ASSERT_TRUE(db.Read(kFile));
    std::ostringstream out;
    out.width(12);
    ASSERT_TRUE(db.Write(out, KindSelector::All));
    const std::string text = out.str();
    EXPECT_NE(text.find("\nAlpha          0   4   2   1\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tCount       \tEnabled     \tLabel       \tName        \n"), std::string::npos);
    EXPECT_NE(text.find("\t0 -1e+37  1e+37\t1            \t2            \t3            \n"),
              std::string::npos);
    EXPECT_NE(text.find("\n     0              \t12.5        \t1           \t\"label zero\"\t\"name zero\"   "
                        "\"alt zero\"\n"),
              std::string::npos);
    Database back;
    back.InitFromSchema(schema.Rows());
    ASSERT_TRUE(back.Read(text));
    // The padding is only layout. Written again in the same form, the database read from the wide
    // text matches the original.
    EXPECT_EQ(TextOf(back), TextOf(db));
}

// The kind filters columns, and the counts in each header cover just what is written. A table with
// no column of the kind also loses its rows and its index.
TEST_F(DatabaseTextTest, KindSelectsTheColumnsWritten) {
    ASSERT_TRUE(db.Read(kFile));
    const std::string master = WriteText(KindSelector::Master);
    // Able has no master column: its header only, and an empty table's index.
    EXPECT_NE(master.find("Able  -1   0   0   0\n\n"), std::string::npos);
    // Of Beta's three columns only Total is a master column, so the column count falls to 1. The
    // mission text below holds the other two.
    EXPECT_NE(master.find("\nBeta   1   1   0   0\n\tTotal\n"), std::string::npos);
    EXPECT_NE(master.find("Alpha   0   4   2   1\n"), std::string::npos);

    const std::string mission = WriteText(KindSelector::Mission);
    // Alpha has two rows and index 0 in memory, but all its columns are master columns, so here
    // its header says -1 and no rows.
    EXPECT_NE(mission.find("Alpha  -1   0   0   0\n"), std::string::npos);
    EXPECT_NE(mission.find("\nBeta   1   2   0   0\n\tLevel\tNote\n"), std::string::npos);
    EXPECT_NE(mission.find("Able   2   2   1   0\n"), std::string::npos);
}

// A comment may be indented and may end the file without a line end, and a file of nothing but
// comments is a good read.
TEST_F(DatabaseTextTest, CommentsAndEmptyBlocks) {
    EXPECT_TRUE(db.Read("# only a comment\n  #another one\n#"));
    // Reading no blocks at all still numbers the schema's tables, and adds none.
    EXPECT_EQ(db.FindTable("Alpha")->index, 0);
    EXPECT_EQ(db.Tables().size(), 2u);
    EXPECT_TRUE(db.FindTable("Alpha")->rows.empty());

    // A "#" inside a block is the token the block expects, not a comment.
    EXPECT_TRUE(db.Read("New 3 2 0 0 # Other MASTER_VALUE MASTER_FLAG 5 -1 1 6 \"\" \"\""));
    const DatabaseTable& created = *db.FindTable("New");
    // The header's 3 is ignored, as the schema lacks this table: it follows Alpha 0 and Beta 1.
    EXPECT_EQ(created.index, 2);
    EXPECT_TRUE(created.rows.empty());
    EXPECT_EQ(created.columns.at("#").index, 5);
    EXPECT_EQ(created.columns.at("Other").type, type_code::kMasterFlag);
}

TEST_F(DatabaseTextTest, UnknownTablesAreNumberedAfterAllOthers) {
    // Beta takes 5 from its header. The tables still without an index follow the highest one, the
    // schema's first: Alpha 6, then Aaa 7 and Zzz 8. Neither -1 nor 9 counts for Zzz.
    ASSERT_TRUE(db.Read("Beta 5 0 0 0\nAaa 0 0 0 0\nZzz -1 0 0 0\nZzz 9 0 0 0\n"));
    // A known table at -1 takes its index from the header; a table the
    // schema lacks never does.
    EXPECT_EQ(db.FindTable("Beta")->index, 5);
    EXPECT_EQ(db.FindTable("Alpha")->index, 6);
    EXPECT_EQ(db.FindTable("Aaa")->index, 7);
    EXPECT_EQ(db.FindTable("Zzz")->index, 8);
}

TEST_F(DatabaseTextTest, ReadingTwiceEqualsReadingOnce) {
    ASSERT_TRUE(db.Read(kFile));
    const std::string once = WriteText();
    ASSERT_TRUE(db.Read(kFile));
    EXPECT_EQ(WriteText(), once);
}

// A later block wins for cells and column headers, while the table keeps the index it has.
TEST_F(DatabaseTextTest, MergingTakesLaterCellsAndKeepsTheFirstIndex) {
    ASSERT_TRUE(db.Read(kFile));
    // The first block replaces Count's header (index 8, limits 0 to 100, comment "new") and sets
    // row 1 to 42. The second has no columns and only adds row 5.
    ASSERT_TRUE(db.Read("Alpha 9 1 1 0\nCount\nMASTER_VALUE\n8 0 100\n\"new\"\n1 42\n"
                        "Alpha 9 0 1 0\n5\n"));
    const DatabaseTable& alpha = *db.FindTable("Alpha");
    EXPECT_EQ(alpha.index, 0);
    EXPECT_EQ(alpha.rows, (std::set<int32_t>{0, 1, 5}));
    // Row 0 is not in the merged blocks, so it keeps its value although its column's header was
    // replaced.
    EXPECT_EQ(Cell("Alpha", "Count", 0).Value(), 12.5f);
    EXPECT_EQ(Cell("Alpha", "Count", 1).Value(), 42.0f);
    // A row that comes without cells gets an empty one in each column, so every column still
    // covers every row.
    EXPECT_FALSE(Cell("Alpha", "Count", 5).HasValue());
    EXPECT_EQ(Cell("Alpha", "Label", 5).Text(), "");
    EXPECT_EQ(Column("Alpha", "Count").index, 8);
    EXPECT_EQ(Column("Alpha", "Count").maxValue, 100.0f);
    EXPECT_EQ(Column("Alpha", "Count").comment, "new");
    EXPECT_EQ(Cell("Alpha", "Name", 1).Text(), "name one");
}

TEST_F(DatabaseTextTest, RowsInAnyOrderAndRepeatedRows) {
    // Four rows are announced, as pairs of row and value: 5 1, 3 2, 5 3, -2 4. Row 5 comes twice
    // and its later value 3 stays, which leaves three rows. Row numbers may be negative, and
    // values above the maximum 1 are kept.
    ASSERT_TRUE(db.Read("Alpha 0 1 4 0 Count MASTER_VALUE 0 0 1 \"\" 5 1 3 2 5 3 -2 4"));
    EXPECT_EQ(db.FindTable("Alpha")->rows, (std::set<int32_t>{-2, 3, 5}));
    EXPECT_EQ(Cell("Alpha", "Count", 5).Value(), 3.0f);
    EXPECT_EQ(Cell("Alpha", "Count", 3).Value(), 2.0f);
    EXPECT_EQ(Cell("Alpha", "Count", -2).Value(), 4.0f);
    // Label is not in the block, yet it has a cell for each of the three rows.
    EXPECT_EQ(Column("Alpha", "Label").cells.size(), 3u);
}

// The type in the file overrides the schema's. The whole column changes, so row 1, which the
// second read does not mention, loses its value and becomes an empty text.
TEST_F(DatabaseTextTest, FileTypesRetypeSchemaColumns) {
    ASSERT_TRUE(db.Read(kFile));
    ASSERT_TRUE(db.Read("Alpha 0 1 1 0\nCount\nMASTER_STRING\n0\n0 \"now a text\"\n"));
    EXPECT_EQ(Cell("Alpha", "Count", 0).Text(), "now a text");
    EXPECT_EQ(Cell("Alpha", "Count", 1).Type(), type_code::kMasterString);
    EXPECT_EQ(Cell("Alpha", "Count", 1).Text(), "");
}

TEST_F(DatabaseTextTest, AcceptsWhatStreamInputAccepts) {
    // Mixes the number forms stream input takes: a plus sign, no digit before the point, a capital
    // E, a leading zero, "-0" as a flag. 1e-50 is too small for a float and reads as 0, whereas
    // 1e39, too large, is refused in the malformed cases.
    ASSERT_TRUE(db.Read("Alpha 0 2 3 0 Count Enabled MASTER_VALUE MASTER_FLAG\n"
                        "+0 -5e-1 .5e2 +1 \"\" \"\"\n"
                        "0 +2.5 +1\n1 1E3 -0\n\t2\t1e-50\t01\r\n"));
    EXPECT_EQ(Column("Alpha", "Count").minValue, -0.5f);
    EXPECT_EQ(Column("Alpha", "Count").maxValue, 50.0f);
    EXPECT_EQ(Column("Alpha", "Enabled").index, 1);
    EXPECT_EQ(Cell("Alpha", "Count", 0).Value(), 2.5f);
    EXPECT_EQ(Cell("Alpha", "Count", 1).Value(), 1000.0f);
    EXPECT_EQ(Cell("Alpha", "Count", 2).Value(), 0.0f);
    EXPECT_EQ(Cell("Alpha", "Enabled", 1).Flag(), 0);
    EXPECT_EQ(Cell("Alpha", "Enabled", 2).Flag(), 1);
}

TEST_F(DatabaseTextTest, QuotedTextsSkipToTheirQuotesAndDropCarriageReturns) {
    // Carriage returns directly before a line feed go, even two in a row; the one before the
    // closing quote has no line feed after it and stays. Whatever stands between the two quoted
    // texts is skipped, here "junk" and empty lines.
    ASSERT_TRUE(db.Read("Alpha 0 1 1 0\r\nName\r\nMASTER_STRXLAT\r\n3\r\n"
                        "0 \"first\r\nline\r\r\n\r\" junk \n\n \"second\"\r\n"));
    EXPECT_EQ(Cell("Alpha", "Name", 0).Text(), "first\nline\n\r");
    EXPECT_EQ(Cell("Alpha", "Name", 0).AltText(), "second");
}

// A table without rows keeps its width: 0 x 100000 has no cells to store, so it is accepted and
// written back with the same size.
TEST_F(DatabaseTextTest, EmptyTablesMayBeWide) {
    ASSERT_TRUE(db.Read("Alpha 0 0 1 1 0 Grid MASTER_TABLE 4 \"\" 0 0 100000"));
    EXPECT_EQ(Cell("Alpha", "Grid", 0).Table().ColumnCount(), 100000u);
    EXPECT_NE(WriteText().find("\n0\t0 100000\n\n"), std::string::npos);
}

// 9998 characters is the most a text may have. One more is refused, as the TextTooLong case shows.
TEST_F(DatabaseTextTest, TheLongestTextReadsBack) {
    const std::string longest(9998, 'x');
    ASSERT_TRUE(db.Read("Alpha 0 1 1 0 Label MASTER_STRING 2 0 \"" + longest + "\""));
    EXPECT_EQ(Cell("Alpha", "Label", 0).Text(), longest);
}

struct Malformed {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string text;
    // A part of the log that must appear, not the whole of it.
    std::string logged;
};

class MalformedFileTest : public DatabaseTestBase, public ::testing::TestWithParam<Malformed> {};

// Each malformed file starts with a good block, which stays read.
constexpr std::string_view kGood = "Beta 1 1 1 0 Total MASTER_VALUE 0 0 9 \"\" 4 8\n";

// A failed read is not undone as a whole: finished blocks stay, and the block that failed must not
// leave a column with more or fewer cells than the table has rows.
TEST_P(MalformedFileTest, FailsWithALogLineAndKeepsWhatWasRead) {
    const Malformed& c = GetParam();
    EXPECT_FALSE(db.Read(std::string(kGood) + c.text));
    EXPECT_NE(log.str().find(c.logged), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("ABORTING!  \n"), std::string::npos) << log.str();
    const DatabaseTable& beta = *db.FindTable("Beta");
    // This also holds for BadCellKeepsTheFormerOne, which gives row 4 the broken number "8x": the
    // former value stays.
    EXPECT_EQ(beta.columns.at("Total").FindCell(4)->Value(), 8.0f);
    // Every table stays whole: one cell per row in every column.
    for (const auto& [tableName, table] : db.Tables())
        for (const auto& [columnName, column] : table.columns)
            EXPECT_EQ(column.cells.size(), table.rows.size()) << tableName << "." << columnName;
}

// Most cases break one token or stop early. Type names are case-sensitive, so "master_string" is
// wrong. 1e39 exceeds the float range and 3000000000 that of a 32-bit int. Table sizes are
// unsigned, so -1 is reported as 4294967295. A table of 4000000000 x 0 is refused though it has no
// cells: the row count is limited by itself.
const Malformed kMalformed[] = {
    {"BadNumber", "Alpha 0 1 1 0 Count MASTER_VALUE 0 0 1 \"\" 0 12x5",
     "FAILED - Alpha :: Count, line 2: malformed number"},
    {"BadCellKeepsTheFormerOne", "Beta 1 1 1 0 Total MASTER_VALUE 0 0 9 \"\" 4 8x", "malformed number"},
    {"BadHeader", "Alpha zero 1 1 0", "FAILED - Alpha, line 2: malformed number"},
    {"BadFlag", "Alpha 0 1 1 0 Enabled MASTER_FLAG 0 \"\" 0 2", "malformed flag"},
    {"NumberOutOfRange", "Alpha 0 1 1 0 Count MASTER_VALUE 0 0 1 \"\" 0 1e39", "malformed number"},
    {"IntOutOfRange", "Alpha 3000000000 0 0 0", "number out of range"},
    {"BadTypeName", "Alpha 0 2 0 0 Count Label MASTER_VALUE master_string", "WRONG TYPE - Alpha :: Label\n"},
    {"BadTableColumnType", "Alpha 0 0 0 1 Grid MASTER_GRID 4 \"\"", "WRONG TYPE - Alpha :: Grid\n"},
    {"TruncatedHeader", "Alpha 0 1", "unexpected end of file"},
    {"TruncatedAfterName", "Alpha", "unexpected end of file"},
    {"TruncatedInRows", "Alpha 0 1 2 0 Count MASTER_VALUE 0 0 1 \"\" 0 1 1", "unexpected end of file"},
    {"TruncatedTable", "Alpha 0 0 1 1 0 Grid MASTER_TABLE 4 \"\" 0 2 2 1 2 3", "unexpected end of file"},
    {"UnterminatedText", "Alpha 0 1 1 0 Label MASTER_STRING 2 0 \"never closed", "without closing quote"},
    {"TextTooLong", "Alpha 0 1 1 0 Label MASTER_STRING 2 0 \"" + std::string(9999, 'x') + "\"",
     "longer than 9998"},
    {"MissingText", "Alpha 0 1 1 0 Label MASTER_STRING 2 0 ", "unexpected end of file"},
    {"HugeColumnCount", "Alpha 0 2000000000 0 0 Count", "column or row count 2000000000 does not fit"},
    {"NegativeRowCount", "Alpha 0 0 -1 0", "column or row count -1 does not fit"},
    {"HugeTable", "Alpha 0 0 1 1 0 Grid MASTER_TABLE 4 \"\" 0 100000 100000 1", "table of 100000 x 100000"},
    {"HugeTableRows", "Alpha 0 0 1 1 0 Grid MASTER_TABLE 4 \"\" 0 4000000000 0", "table of 4000000000 x 0"},
    {"NegativeTableSize", "Alpha 0 0 1 1 0 Grid MASTER_TABLE 4 \"\" 0 -1 1 5", "table of 4294967295 x 1"},
    {"RowBeyondTheLast", "Alpha 0 0 1 0 70000", "row 70000 beyond the last row 65535"},
};

INSTANTIATE_TEST_SUITE_P(DatabaseText, MalformedFileTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& p) { return std::string(p.param.name); });

// Reads every prefix of kFile, from the empty text to all but the last character. Read's result is
// not checked, since some cuts fall between blocks or inside a comment and are good files. What
// counts is that the database can still be written afterwards.
TEST_F(DatabaseTextTest, EveryCutOfAFileReadsWithoutHarm) {
    const std::string text(kFile);
    for (size_t length = 0; length < text.size(); ++length) {
        Database cut;
        cut.InitFromSchema(schema.Rows());
        cut.Read(std::string_view(text).substr(0, length));
        std::string written;
        EXPECT_TRUE(cut.Write(written, KindSelector::All)) << length;
    }
}

// What counts as a file cut short: the last thing in it, with and without a
// last line end, and a real cut inside it. The writer ends every file with
// a line end, but a comment ends at the end of the file as at a line end
// and a closed quote is whole; a number that runs to the end may have lost
// digits.
TEST_F(DatabaseTextTest, TheLastLineDecidesWhatIsCutShort) {
    const std::string file(kFile);
    // Ends in a value, with no line end, so that the cases can add one or cut into the number.
    const std::string value = file + "Alpha 0 1 1 0\nCount\nMASTER_VALUE\n0 0 100\n\"\"\n0 12.5";
    // Ends in a cell of a table: row 0 holds 2 rows by 1 column, the cells 7 and 8.
    const std::string cell = file + "Alpha 0 1 1 1\nCount\nMASTER_VALUE\n0 0 100\n\"\"\n0 12.5\n"
                                    "Grid MASTER_TABLE\n4 \"g\"\n0 2 1 7 8";
    struct Case {
        const char* what;
        std::string text;
        bool read;
    };
    // kFile ends with a quoted "y" and a line end, so cutting 1, 2 or 3 characters removes the
    // line end, the closing quote and the y in turn. Cutting two from a value leaves "12" of
    // "12.5", a number in its own right: only the absent line end tells that digits may be
    // missing.
    const Case cases[] = {
        {"a string with a line end", file, true},
        {"a string without", file.substr(0, file.size() - 1), true},
        {"a string cut inside", file.substr(0, file.size() - 2), false},
        {"a string cut after its opening quote", file.substr(0, file.size() - 3), false},
        {"a comment with a line end", file + "# the end\n", true},
        {"a comment without", file + "# the end", true},
        {"an indented comment without", file + "  \t# the end", true},
        {"a value with a line end", value + "\n", true},
        {"a value without", value, false},
        {"a value cut inside", value.substr(0, value.size() - 2), false},
        {"a value cut before it", value.substr(0, value.size() - 4), false},
        {"a table cell with a line end", cell + "\n", true},
        {"a table cell without", cell, false},
        {"a table cell cut before it", cell.substr(0, cell.size() - 1), false},
    };
    for (const Case& c : cases) {
        Database read;
        read.InitFromSchema(schema.Rows());
        const LoadResult result = read.ReadWholeText(c.text);
        EXPECT_EQ(result.Ok(), c.read) << c.what << ": " << result.Reason();
        // Whoever shows the failure needs something to show, so a refused text must give a reason.
        if (!c.read) {
            EXPECT_FALSE(result.Reason().empty()) << c.what;
        }
    }
}

// The names, types, indexes and comments of flag columns c<first> to
// c<last - 1> in a block's header.
std::string FlagColumns(int first, int last) {
    std::string text;
    for (int c = first; c < last; ++c)
        text += " c" + std::to_string(c);
    for (int c = first; c < last; ++c)
        text += " MASTER_FLAG";
    for (int c = first; c < last; ++c)
        text += " 0";
    for (int c = first; c < last; ++c)
        text += " \"\"";
    return text;
}

TEST_F(DatabaseTextTest, ManyColumnsTimesManyRowsHitTheCellLimit) {
    // 2100 columns and 2100 rows would make 4.4 million cells from 30 kB of
    // text. The block that crosses the limit loses what it added; the table
    // stays whole.
    std::string rows;
    for (int r = 0; r < 2100; ++r)
        rows += " " + std::to_string(r);
    // Each row is followed by the flag of the one column the block has; the list above is for
    // blocks without columns.
    std::string rowsWithFlags;
    for (int r = 0; r < 2100; ++r)
        rowsWithFlags += " " + std::to_string(r) + " 1";
    struct Case {
        const char* name;
        std::string text;
        size_t rows;
        size_t columns;
    };
    // Each first block fits: 2100 columns without rows, or 2100 rows of one column. The second
    // adds the other side and would reach 2100 x 2100 = 4410000 cells, above 4194304. It is taken
    // back, so the expected counts are those of the first block alone.
    const Case cases[] = {
        {"rows after columns", "Wide 0 2100 0 0" + FlagColumns(0, 2100) + "\nWide 0 0 2100 0" + rows, 0,
         2100},
        {"columns after rows",
         "Wide 0 1 2100 0" + FlagColumns(0, 1) + rowsWithFlags + "\nWide 0 2099 0 0" + FlagColumns(1, 2100),
         2100, 1},
    };
    for (const Case& c : cases) {
        Database wide;
        wide.InitFromSchema(schema.Rows());
        // The log is shared by both cases, so it is emptied for the search to see only this case's
        // lines.
        log.str("");
        wide.SetLog(&log);
        EXPECT_FALSE(wide.Read(c.text)) << c.name;
        EXPECT_NE(log.str().find("cells, more than 4194304"), std::string::npos)
            << c.name << ": " << log.str();
        const DatabaseTable& table = *wide.FindTable("Wide");
        EXPECT_EQ(table.rows.size(), c.rows) << c.name;
        // Stops the test at the first mismatch, as does the check in the loop, instead of
        // reporting up to 2100 columns.
        ASSERT_EQ(table.columns.size(), c.columns) << c.name;
        for (const auto& [name, column] : table.columns)
            ASSERT_EQ(column.cells.size(), c.rows) << c.name << ": " << name;
    }
}

TEST_F(DatabaseTextTest, ABlockBeyondTheCellLimitIsRefusedBeforeItsCellsAreRead) {
    // 2100 x 2100 cells announced; the header alone decides, so the rows
    // need not be there.
    ASSERT_TRUE(db.Read(kFile));
    const std::string before = WriteText();
    log.str("");
    // The 2100 rows are announced but absent. A reader that went on to the cells would report an
    // unexpected end of file instead of the cell count.
    EXPECT_FALSE(db.Read("Wide 0 2100 2100 0" + FlagColumns(0, 2100)));
    EXPECT_NE(log.str().find("a block of 2100 rows and 2100 columns would hold 4410000 cells"),
              std::string::npos)
        << log.str();
    // Unlike a block that fails after an earlier one made its table, this one leaves no trace: the
    // table is never created, and the rest stays as it was.
    EXPECT_EQ(db.FindTable("Wide"), nullptr);
    EXPECT_EQ(WriteText(), before);
}

TEST_F(DatabaseTextTest, AColumnRetypedTwiceInOneReadEndsAsIfRetypedInTurn) {
    // Value, then text, then value again: the first value went with the
    // text, as it would had the file been read in three reads.
    ASSERT_TRUE(db.Read("Alpha 0 1 1 0\nCount\nMASTER_VALUE\n0 0 1\n\"\"\n0 7\n"
                        "Alpha 0 1 1 0\nCount\nMASTER_STRING\n0\n1 \"t\"\n"
                        "Alpha 0 1 1 0\nCount\nMASTER_VALUE\n0 0 1\n\"\"\n2 9\n"));
    // The yardstick: the same three blocks, each in a read of its own.
    Database inTurn;
    inTurn.InitFromSchema(schema.Rows());
    ASSERT_TRUE(inTurn.Read("Alpha 0 1 1 0\nCount\nMASTER_VALUE\n0 0 1\n\"\"\n0 7\n"));
    ASSERT_TRUE(inTurn.Read("Alpha 0 1 1 0\nCount\nMASTER_STRING\n0\n1 \"t\"\n"));
    ASSERT_TRUE(inTurn.Read("Alpha 0 1 1 0\nCount\nMASTER_VALUE\n0 0 1\n\"\"\n2 9\n"));
    EXPECT_FALSE(Cell("Alpha", "Count", 0).HasValue());
    EXPECT_FALSE(Cell("Alpha", "Count", 1).HasValue());
    EXPECT_EQ(Cell("Alpha", "Count", 2).Value(), 9.0f);
    std::string text;
    inTurn.Write(text, KindSelector::All);
    // Comparing the whole text also covers the indexes, limits and comments, not just the cells
    // checked above.
    EXPECT_EQ(WriteText(), text);
}

TEST_F(DatabaseTextTest, TableColumnCellsOfRowsTheTableLacksAreDropped) {
    // Row 7 joins the table only in the last block: its grid from the block
    // before is gone by then.
    ASSERT_TRUE(db.Read("Alpha 0 0 0 0\n"
                        "Alpha 0 0 1 1 5 Grid MASTER_TABLE 4 \"\" 7 1 1 9\n"
                        "Alpha 0 1 1 0 Count MASTER_VALUE 0 0 1 \"\" 7 3\n"));
    EXPECT_EQ(db.FindTable("Alpha")->rows, (std::set<int32_t>{5, 7}));
    EXPECT_TRUE(Cell("Alpha", "Grid", 7).Table().Empty());
    EXPECT_TRUE(Cell("Alpha", "Grid", 5).Table().Empty());
    EXPECT_EQ(Cell("Alpha", "Count", 7).Value(), 3.0f);
}

// A stream already in error is turned down before it is read or written. The database is not
// harmed by it: the same one then reads from a good stream.
TEST_F(DatabaseTextTest, FailedStreamsAreRefused) {
    std::istringstream in{std::string(kFile)};
    in.setstate(std::ios::failbit);
    EXPECT_FALSE(db.Read(in));
    EXPECT_TRUE(db.FindTable("Alpha")->rows.empty());

    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(db.Write(out, KindSelector::All));

    std::istringstream good{std::string(kFile)};
    EXPECT_TRUE(db.Read(good));
    EXPECT_EQ(db.FindTable("Alpha")->rows.size(), 2u);
}

// Progress must start at 0, never go back and stay within 50. An empty stream is a good read too,
// and reports just the 0.
TEST_F(DatabaseTextTest, ProgressRunsFromZeroUpToFifty) {
    std::vector<int> seen;
    auto progress = [&](int value) { seen.push_back(value); };
    ASSERT_TRUE(db.Read(kFile, progress));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), 50);

    seen.clear();
    std::istringstream empty;
    EXPECT_TRUE(db.Read(empty, progress));
    EXPECT_EQ(seen, std::vector<int>{0});
}

TEST_F(DatabaseTextTest, TextsTheFileCannotHoldAreNotWritten) {
    ASSERT_TRUE(db.Read(kFile));
    // The format has no escape for a double quote: the reader would take it as the end of the
    // text.
    db.FindTable("Alpha")->columns.at("Name").FindCell(1)->SetAltText("say \"hi\"");
    std::ostringstream out;
    EXPECT_FALSE(db.Write(out, KindSelector::All));
    // The texts are checked before the first byte goes out, so a refused write leaves nothing
    // behind, not half a file.
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(log.str().find("FAILED - Alpha :: Name: the text of row 1 holds a double quote"),
              std::string::npos);

    // Removes the quote, so that the next failure can only come from the comment, one character
    // over the limit of 9998.
    db.FindTable("Alpha")->columns.at("Name").FindCell(1)->SetAltText("");
    db.FindTable("Alpha")->columns.at("Count").comment = std::string(9999, 'c');
    EXPECT_FALSE(db.Write(out, KindSelector::All));
}

// Adds a temporary directory of its own to each test, for those that need real files.
class DatabaseFileTest : public DatabaseTextTest {
protected:
    DatabaseFileTest() {
        // mkdtemp replaces the X's in place, so this must be an array that can be written to, not
        // a pointer to a literal.
        char pattern[] = "/tmp/md-database-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/MDConfig.gen";
    }
    ~DatabaseFileTest() override {
        // The file has to go first, since rmdir removes only an empty directory. A test that
        // leaves other files there leaves the directory too.
        plat::RemoveFile(path_);
        rmdir(dir_.c_str());
    }
    std::string dir_;
    std::string path_;
};

TEST_F(DatabaseFileTest, WriteFileReplacesTheFileWholeOrNotAtAll) {
    // Puts a file in the way, so the write below has to replace one and not merely create it.
    ASSERT_TRUE(plat::WriteFileAtomically(path_, std::string_view("old contents")));
    ASSERT_TRUE(db.Read(kFile));
    ASSERT_TRUE(db.WriteFile(path_, KindSelector::All));
    std::string onDisk;
    ASSERT_TRUE(plat::ReadWholeFile(path_, onDisk));
    // No trace of the old contents, and the same layout as a write to a string.
    EXPECT_EQ(onDisk, kWritten);

    Database back;
    back.InitFromSchema(schema.Rows());
    ASSERT_TRUE(back.ReadFile(path_));
    EXPECT_EQ(TextOf(back), kWritten);

    // A database that cannot be written leaves the file as it was.
    db.FindTable("Alpha")->columns.at("Label").FindCell(0)->SetText("\"");
    // The lone quote set above makes the text unwritable. The bytes on disk must then still be
    // those of the earlier write.
    EXPECT_FALSE(db.WriteFile(path_, KindSelector::All));
    ASSERT_TRUE(plat::ReadWholeFile(path_, onDisk));
    EXPECT_EQ(onDisk, kWritten);

    // A missing file is an ordinary failure: false, and a log line that names the path.
    EXPECT_FALSE(db.ReadFile(dir_ + "/missing.gen"));
    EXPECT_NE(log.str().find("NOT FOUND - " + dir_ + "/missing.gen"), std::string::npos);
}

} // namespace
