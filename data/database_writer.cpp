// Writing the database's text file: one block per table, every float in a
// form that reads back to the same bits.
#include "data/database.h"
#include "data/text_scanner.h"

#include "platform/file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <ostream>
#include <vector>

namespace {

// A count of zero or less adds nothing, so callers can pass width minus length without a check of
// their own.
void AppendBlanks(std::string& out, int count) {
    if (count > 0)
        out.append(size_t(count), ' ');
}

// Pads what was appended since start to width, left-aligned.
void PadFrom(std::string& out, size_t start, int width) {
    AppendBlanks(out, width - int(out.size() - start));
}

// The longest 64-bit number takes 20 characters with its sign, so the conversion always fits the
// buffer.
void AppendInt(std::string& out, int64_t value) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendRightAligned(std::string& out, int64_t value, int width) {
    char text[24];
    int length = int(std::to_chars(text, text + sizeof text, value).ptr - text);
    AppendBlanks(out, width - length);
    out.append(text, size_t(length));
}

// The stream's default form (six significant digits) when it reads back to
// the same float, else the shortest form that does.
void AppendFloat(std::string& out, float value) {
    // NaN fails the comparison with its own truncation and infinity fails the limit, so both go on
    // to the general form below.
    char text[48];
    // Whole numbers below a million are their own six-digit form.
    if (value == std::trunc(value) && std::fabs(value) < 1e6f) {
        // The cast to an integer would lose the sign of a negative zero, and with it the exact
        // bits.
        if (std::signbit(value) && value == 0.0f)
            out += "-0";
        else
            AppendInt(out, int64_t(value));
        return;
    }
    // Six digits turn 0.1f into 0.1, which reads back to the same float. 16777216 becomes
    // 1.67772e+07, which is 16777200, so the shortest exact form, 16777216, replaces it.
    char* end = std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 6).ptr;
    float back = 0.0f;
    const char* used = nullptr;
    // The parse must use up the whole text, and the bits are compared because a NaN never equals
    // itself.
    if (!ParseFloat(text, end, back, &used) || used != end ||
        std::bit_cast<uint32_t>(back) != std::bit_cast<uint32_t>(value))
        end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// Nothing is escaped: a quote inside the text would end it early on reading. DatabaseWriter
// therefore checks its texts with Writable before any of them gets here.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    out += text;
    out += '"';
}

// A text the file form can hold and read back.
bool Writable(std::string_view text) {
    return text.size() <= TextScanner::kMaxTextLength && text.find('"') == std::string_view::npos;
}

// Both pointers lead into the database's own maps, so a layout is good only while the table's
// columns stay unchanged.
struct ListedColumn {
    const std::string* name;
    const DatabaseColumn* column;
};

// A table's columns as the file lists them: the value and flag columns,
// then the text columns (from stringsFrom on), and the table columns apart.
struct TableLayout {
    // Entries of listed below stringsFrom are the value and flag columns, those from it on the
    // text columns; the header code relies on this split.
    std::vector<ListedColumn> listed, tableColumns;
    size_t stringsFrom = 0;
};

// Collects the whole text in out_ and hands it over only after the last table, so a refusal
// halfway leaves the caller's string as it was.
class DatabaseWriter {
public:
    // The width is raised to at least 2, so that half of it, used for the row numbers, is never
    // zero. A stream with no width set passes 0 and ends up here.
    DatabaseWriter(const Database& database, KindSelector kind, int width)
        : db_(database), kind_(kind), width_(std::max(width, 2)) {}

    bool Run(std::string& out);

private:
    bool WriteTable(const std::string& name);
    TableLayout LayOut(const DatabaseTable& table) const;
    bool CheckWritable(const std::string& name, const TableLayout& layout);
    void WriteHeader(const std::string& name, const DatabaseTable& table, const TableLayout& layout);
    void WriteColumnIndices(const DatabaseTable& table, const TableLayout& layout);
    void WriteRows(const DatabaseTable& table, const TableLayout& layout);
    void WriteTableColumns(const DatabaseTable& table, const TableLayout& layout);
    bool CheckCellTexts(const std::string& table, const ListedColumn& column);
    bool Refuse(const std::string& table, const std::string& column, std::string_view what);

    const Database& db_;
    KindSelector kind_;
    int width_;
    std::string out_;
};

bool DatabaseWriter::Run(std::string& out) {
    for (const auto& [name, table] : db_.Tables())
        if (!WriteTable(name))
            return false;
    // The caller's former content moves into out_ and goes away with the writer.
    out.swap(out_);
    return true;
}

bool DatabaseWriter::WriteTable(const std::string& name) {
    const DatabaseTable& table = db_.GetTable(name, kind_);
    const TableLayout layout = LayOut(table);
    // All comments and texts of the table are checked before its first character is appended; the
    // steps that follow have no way to report a failure.
    if (!CheckWritable(name, layout))
        return false;
    WriteHeader(name, table, layout);
    WriteRows(table, layout);
    WriteTableColumns(table, layout);
    out_ += "\n\n";
    return true;
}

// Two passes put the text columns behind the others while both groups keep the map's order. Names,
// types, indices and cells all follow this one order, since the reader matches them to columns by
// position alone.
TableLayout DatabaseWriter::LayOut(const DatabaseTable& table) const {
    TableLayout layout;
    for (const auto& [columnName, column] : table.columns)
        if (KindSelects(kind_, column.type) && !IsStringType(column.type) && !IsTableType(column.type))
            layout.listed.push_back({&columnName, &column});
    // Has to be taken between the passes, while listed holds no text column yet.
    layout.stringsFrom = layout.listed.size();
    for (const auto& [columnName, column] : table.columns) {
        if (!KindSelects(kind_, column.type))
            continue;
        if (IsTableType(column.type))
            layout.tableColumns.push_back({&columnName, &column});
        else if (IsStringType(column.type))
            layout.listed.push_back({&columnName, &column});
    }
    return layout;
}

bool DatabaseWriter::CheckWritable(const std::string& name, const TableLayout& layout) {
    for (const ListedColumn& column : layout.listed)
        if (!Writable(column.column->comment))
            return Refuse(name, *column.name, "its comment");
    for (const ListedColumn& column : layout.tableColumns)
        if (!Writable(column.column->comment))
            return Refuse(name, *column.name, "its comment");
    // Only text columns have cells that can contain a quote or grow too long, so the walk over the
    // cells is spared for the others.
    for (size_t c = layout.stringsFrom; c < layout.listed.size(); ++c)
        if (!CheckCellTexts(name, layout.listed[c]))
            return false;
    return true;
}

// The table's line of counts, then the listed columns' names, types,
// indices and comments.
void DatabaseWriter::WriteHeader(const std::string& name, const DatabaseTable& table,
                                 const TableLayout& layout) {
    const int w = width_;
    const std::vector<ListedColumn>& listed = layout.listed;
    // Numbers of four or more characters get a blank in front, so that they
    // never run into their neighbours.
    size_t start = out_.size();
    out_ += name;
    PadFrom(out_, start, w);
    // ReadBlock takes these four numbers in this order. The second tells it how many names follow,
    // so the table columns must not be included there; they have their own count at the end.
    for (int64_t number : {int64_t(table.index), int64_t(listed.size()), int64_t(table.rows.size()),
                           int64_t(layout.tableColumns.size())}) {
        // In a field of four, 999 and -99 still leave a blank in front, while 1000 and -100 fill
        // it entirely.
        if (number >= 1000 || number <= -100)
            out_ += ' ';
        AppendRightAligned(out_, number, 4);
    }
    out_ += '\n';

    // The tab keeps names apart even when one is longer than the width and gets no padding.
    for (const ListedColumn& column : listed) {
        out_ += '\t';
        start = out_.size();
        out_ += *column.name;
        PadFrom(out_, start, w);
    }
    out_ += '\n';

    AppendBlanks(out_, w + 8);
    for (const ListedColumn& column : listed) {
        out_ += '\t';
        start = out_.size();
        out_ += TypeName(column.column->type);
        PadFrom(out_, start, w);
    }
    out_ += '\n';

    WriteColumnIndices(table, layout);

    AppendBlanks(out_, w + 12);
    for (size_t c = 0; c < layout.stringsFrom; ++c) {
        out_ += '\t';
        start = out_.size();
        AppendQuoted(out_, listed[c].column->comment);
        PadFrom(out_, start, w);
    }
    // Text columns get blanks in place of a comment: ReadBlockBody expects comments for value and
    // flag columns only and would take a further one for the first row number.
    for (size_t c = layout.stringsFrom; c < listed.size(); ++c) {
        out_ += '\t';
        AppendBlanks(out_, w);
    }
    out_ += "\n\n";
}

// The listed columns' indices, with the value columns' ranges.
void DatabaseWriter::WriteColumnIndices(const DatabaseTable& table, const TableLayout& layout) {
    const int w = width_;
    const std::vector<ListedColumn>& listed = layout.listed;
    // Value and flag columns that have no index yet are shown with the next
    // free one, which is not stored.
    int32_t nextIndex = -1;
    // Runs over all columns of the table, including those the kind leaves out, so that the number
    // shown is not one already given. With 7 as the highest index it is 8, with no index at all it
    // is 0.
    for (const auto& [columnName, column] : table.columns)
        nextIndex = std::max(nextIndex, column.index);
    ++nextIndex;
    AppendBlanks(out_, w + 12);
    size_t start = 0;
    for (size_t c = 0; c < layout.stringsFrom; ++c) {
        const DatabaseColumn& column = *listed[c].column;
        int32_t index = column.index == -1 ? nextIndex : column.index;
        out_ += '\t';
        // A value column's entry is index, minimum and maximum, as the reader takes them; a flag
        // column has the index alone.
        if (IsValueType(column.type)) {
            AppendInt(out_, index);
            out_ += ' ';
            start = out_.size();
            AppendFloat(out_, column.minValue);
            PadFrom(out_, start, w / 2 - 2);
            // These fixed blanks keep the two bounds apart when the padding adds none, as with a
            // width of 4, where w / 2 - 2 is 0.
            out_ += "  ";
            start = out_.size();
            AppendFloat(out_, column.maxValue);
            PadFrom(out_, start, w / 2 - 2);
        } else {
            start = out_.size();
            AppendInt(out_, index);
            PadFrom(out_, start, w);
            out_ += ' ';
        }
    }
    // Text column indices come after all the others because the reader fetches them in a second
    // loop. They are written as stored, -1 included.
    for (size_t c = layout.stringsFrom; c < listed.size(); ++c) {
        out_ += '\t';
        start = out_.size();
        AppendInt(out_, listed[c].column->index);
        PadFrom(out_, start, w);
        out_ += ' ';
    }
    out_ += '\n';
}

// A line a row: the row number, then each listed column's cell. Cells are
// found by walking each column's cells alongside the rows.
void DatabaseWriter::WriteRows(const DatabaseTable& table, const TableLayout& layout) {
    const int w = width_;
    const std::vector<ListedColumn>& listed = layout.listed;
    // One cursor per listed column, which only moves forward. This needs rows and cells both in
    // ascending order, and saves a search for every cell.
    std::vector<CellMap::const_iterator> cursors;
    for (const ListedColumn& column : listed)
        cursors.push_back(column.column->cells.begin());
    for (int32_t row : table.rows) {
        AppendRightAligned(out_, row, w / 2);
        AppendBlanks(out_, w / 2 + 8);
        for (size_t c = 0; c < listed.size(); ++c) {
            const auto& cells = listed[c].column->cells;
            auto& cursor = cursors[c];
            // Passes the cells of earlier rows and of rows the table lacks. With cells for rows 2,
            // 4 and 5 and the table at row 5, the cursor leaves 2 and 4 behind and stops at 5.
            while (cursor != cells.end() && cursor->first < row)
                ++cursor;
            out_ += '\t';
            WriteCell(out_, cursor != cells.end() && cursor->first == row ? &cursor->second : nullptr, w);
        }
        out_ += '\n';
    }
}

// Each table column after the rows: its name, type, index and comment,
// then a line a row.
void DatabaseWriter::WriteTableColumns(const DatabaseTable& table, const TableLayout& layout) {
    const int w = width_;
    for (const ListedColumn& column : layout.tableColumns) {
        // Name, type, index and quoted comment stand in the order in which ReadBlockBody reads a
        // table column.
        out_ += *column.name;
        out_ += '\t';
        out_ += TypeName(column.column->type);
        out_ += "\n\t";
        size_t start = out_.size();
        AppendInt(out_, column.column->index);
        PadFrom(out_, start, w);
        out_ += " \n\t";
        start = out_.size();
        AppendQuoted(out_, column.column->comment);
        PadFrom(out_, start, w);
        out_ += '\n';
        const auto& cells = column.column->cells;
        auto cursor = cells.begin();
        // Every row of the table gets an entry, with or without a cell, because the reader expects
        // as many entries here as the header counts rows.
        for (int32_t row : table.rows) {
            while (cursor != cells.end() && cursor->first < row)
                ++cursor;
            AppendInt(out_, row);
            out_ += '\t';
            WriteCell(out_, cursor != cells.end() && cursor->first == row ? &cursor->second : nullptr);
            out_ += '\n';
        }
        out_ += '\n';
    }
}

// The second text is checked only for translated types, the only ones for which WriteCell puts it
// out. The row number goes into the message so that the text can be found.
bool DatabaseWriter::CheckCellTexts(const std::string& table, const ListedColumn& column) {
    for (const auto& [row, cell] : column.column->cells)
        if (!Writable(cell.Text()) || (IsTranslatedType(cell.Type()) && !Writable(cell.AltText())))
            return Refuse(table, *column.name, "the text of row " + std::to_string(row));
    return true;
}

// Returns false so that a check can log and fail in one statement. The limit in the message is
// written out, so a change to TextScanner::kMaxTextLength has to be repeated here.
bool DatabaseWriter::Refuse(const std::string& table, const std::string& column, std::string_view what) {
    if (std::ostream* log = db_.Log()) {
        *log << "FAILED - " << table << " :: " << column << ": " << what
             << " holds a double quote or more than 9998 characters and cannot be written" << std::endl;
    }
    return false;
}

} // namespace

// Goes by the cell's own type code, not its column's. A null cell takes the same path as a type
// without storage and is written as question marks.
void WriteCell(std::string& out, const DatabaseCell* cell, int width) {
    size_t start = out.size();
    switch (cell ? StorageOf(cell->Type()) : CellStorage::None) {
    case CellStorage::Value:
        // A cell without a value is written as 0 and therefore reads back as a real zero.
        if (std::isnan(cell->Value()))
            out += '0';
        else
            AppendFloat(out, cell->Value());
        PadFrom(out, start, width);
        return;
    case CellStorage::String:
        AppendQuoted(out, cell->Text());
        PadFrom(out, start, width);
        // The reader asks for a second quoted text for translated types, so it is written even
        // when empty. Only the first text is padded.
        if (IsTranslatedType(cell->Type())) {
            out += "  ";
            AppendQuoted(out, cell->AltText());
        }
        return;
    case CellStorage::Flag:
        // Any flag other than zero is written as 1, so a stored 5 does not keep its number.
        out += cell->Flag() ? '1' : '0';
        PadFrom(out, start, width);
        return;
    case CellStorage::Table: {
        const ValueTable& table = cell->Table();
        // The row count comes before the column count, the order in which ReadCellContent reads
        // them.
        AppendInt(out, table.RowCount());
        PadFrom(out, start, width);
        out += ' ';
        AppendInt(out, table.ColumnCount());
        const std::vector<float>& values = table.Cells();
        // Each row starts a line even if the table has no columns. The reader refuses a row count
        // larger than the characters left in the file, so these line ends let a table of 3 rows
        // and 0 columns pass.
        for (uint32_t row = 0; row < table.RowCount(); ++row) {
            out += '\n';
            for (uint32_t column = 0; column < table.ColumnCount(); ++column) {
                size_t at = out.size();
                // Values lie row after row: with 3 columns, row 1, column 2 is element 5. The row
                // is widened before the multiplication so that the product cannot wrap at 32 bits.
                AppendFloat(out, values[size_t(row) * table.ColumnCount() + column]);
                PadFrom(out, at, 4);
                // Separates the values even when one is longer than the four characters it is
                // padded to.
                out += ' ';
            }
        }
        out += '\n';
        return;
    }
    case CellStorage::None:
        break;
    }
    out += "????????";
    PadFrom(out, start, width);
}

bool Database::Write(std::string& out, KindSelector kind, int width) {
    return DatabaseWriter(*this, kind, width).Run(out);
}

bool Database::Write(std::ostream& out, KindSelector kind) {
    if (out.fail())
        return false;
    // The stream's field width serves as the column width. The cap makes it fit an int and keeps
    // the padding within bounds.
    int width = int(std::min<std::streamsize>(out.width(), 1 << 16));
    // The unformatted write below does not clear the width, which would otherwise pad the caller's
    // next output.
    out.width(0);
    std::string text;
    if (!Write(text, kind, width))
        return false;
    out.write(text.data(), std::streamsize(text.size()));
    // Flushing first lets a failure to pass on buffered text show in the result.
    out.flush();
    return !out.fail();
}

bool Database::WriteFile(const std::string& path, KindSelector kind) {
    std::string text;
    // The text is complete before the file is touched, so a refused database leaves an existing
    // file alone.
    if (!Write(text, kind))
        return false;
    std::string error;
    if (plat::WriteFileAtomically(path, text, &error))
        return true;
    if (log_)
        *log_ << "FAILED - cannot write " << error << std::endl;
    return false;
}
