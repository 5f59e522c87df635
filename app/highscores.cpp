/*
 * Keeps a ranked list of results and offers free functions that work on one shared table. Insert
 * relies on the entries standing with the highest points first and keeps them so; the setters
 * write in place and do not sort. The free functions reach the table through Highscores(), and
 * those that insert a score or reset the table stamp it with the current wall-clock time. The
 * shared table has no entries until it is reset or a score is inserted.
 */
#include "app/highscores.h"

#include "platform/file_system.h"

#include <ctime>
#include <limits>

namespace {

std::string CappedName(const std::string& name) {
    return name.substr(0, kHighscoreNameLength);
}

int64_t Now() {
    return int64_t(plat::WallClockNow().tv_sec);
}

// The index is checked first because Time gives 0 outside the table, which would otherwise convert
// to a date around the start of 1970.
bool LocalDate(size_t index, std::tm& out) {
    if (index >= Highscores().Count())
        return false;
    timespec time{};
    time.tv_sec = time_t(Highscores().Time(index));
    return plat::LocalCalendarTime(time, out);
}

} // namespace

void HighscoreTable::Reset(int64_t now) {
    entries_.assign(kHighscoreCount, HighscoreEntry{});
    for (HighscoreEntry& entry : entries_)
        entry.time = now;
    // The old index would now point at a default entry.
    lastInserted_ = -1;
}

std::string HighscoreTable::Name(size_t index) const {
    return index < entries_.size() ? entries_[index].name : std::string();
}

int64_t HighscoreTable::Points(size_t index) const {
    return index < entries_.size() ? entries_[index].points : 0;
}

int64_t HighscoreTable::Time(size_t index) const {
    return index < entries_.size() ? entries_[index].time : 0;
}

void HighscoreTable::SetName(size_t index, const std::string& name) {
    if (index < entries_.size())
        entries_[index].name = CappedName(name);
}

void HighscoreTable::SetPoints(size_t index, int64_t points) {
    if (index < entries_.size())
        entries_[index].points = points;
}

void HighscoreTable::SetTime(size_t index, int64_t time) {
    if (index < entries_.size())
        entries_[index].time = time;
}

int32_t HighscoreTable::Insert(int64_t points, const std::string& name, int64_t time) {
    const HighscoreEntry entry{CappedName(name), points, time};
    if (entries_.empty()) {
        entries_.push_back(entry);
        return lastInserted_ = 0;
    }
    // This check also bounds the search below: the last entry is not above points, so the loop
    // stops there at the latest. A refused result leaves lastInserted_ as it was.
    if (points < entries_.back().points)
        return -1;
    size_t at = 0;
    while (entries_[at].points > points)
        ++at;
    // The count stays the same, and at is still a valid place, the new end at most. With 500, 300,
    // 300, 100, a new 300 gets at 1 and the table becomes 500, 300, 300, 300.
    entries_.pop_back();
    entries_.insert(entries_.begin() + std::ptrdiff_t(at), entry);
    return lastInserted_ = int32_t(at);
}

HighscoreTable& Highscores() {
    static HighscoreTable table;
    return table;
}

void ResetHighscores() {
    Highscores().Reset(Now());
}

void ClearHighscores() {
    Highscores().Clear();
}

size_t GetHighscoreCount() {
    return Highscores().Count();
}

std::string GetHighscoreName(size_t index) {
    return Highscores().Name(index);
}

int64_t GetHighscorePoints(size_t index) {
    return Highscores().Points(index);
}

int64_t GetHighscoreTime(size_t index) {
    return Highscores().Time(index);
}

void SetHighscoreName(size_t index, const std::string& name) {
    Highscores().SetName(index, name);
}

void SetHighscorePoints(size_t index, int64_t points) {
    Highscores().SetPoints(index, points);
}

void SetHighscoreTime(size_t index, int64_t time) {
    Highscores().SetTime(index, time);
}

int32_t GetHighscoreDay(size_t index) {
    std::tm date{};
    return LocalDate(index, date) ? date.tm_mday : 0;
}

int32_t GetHighscoreMonth(size_t index) {
    std::tm date{};
    return LocalDate(index, date) ? date.tm_mon + 1 : 0;
}

int32_t GetHighscoreYear(size_t index) {
    std::tm date{};
    return LocalDate(index, date) ? date.tm_year + 1900 : 0;
}

int64_t ComputeScore(int64_t money, int32_t difficulty, uint32_t currentYear, uint32_t startYear) {
    // Widened before subtracting, so that a start year after the current one gives a negative
    // count and not a huge unsigned one.
    const int64_t years = int64_t(currentYear) - int64_t(startYear);
    if (years <= 0)
        return 0;
    // The 128-bit type holds the full product. Money 5,000,000 at difficulty 2 after 10 years
    // gives 15,000,000, then 1,500,000, then 1500.
    const __int128 score = __int128(money) * (int64_t(difficulty) + 1) / years / 1000;
    if (score > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (score < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(score);
}

int32_t InsertHighscore(int64_t score, const std::string& name) {
    return Highscores().Insert(score, name, Now());
}
