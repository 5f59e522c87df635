// The high-score table: the best 30 results of ended games, best first. It
// starts as 30 entries of "Nobody", is overwritten from GameStatus.xml and
// takes the local player's score when a game ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HighscoreEntry {
    std::string name = "Nobody";
    int64_t points = 0;
    // Seconds since 1970.
    int64_t time = 0;

    friend bool operator==(const HighscoreEntry&, const HighscoreEntry&) = default;
};

inline constexpr size_t kHighscoreCount = 30;
// The longest name an entry keeps, in bytes.
inline constexpr size_t kHighscoreNameLength = 63;

class HighscoreTable {
public:
    // Empties the table and fills it with kHighscoreCount default entries
    // made at the given time.
    void Reset(int64_t now);
    void Clear() { entries_.clear(); }
    size_t Count() const { return entries_.size(); }
    const std::vector<HighscoreEntry>& Entries() const { return entries_; }

    // Outside the table: an empty name, 0 points, time 0; setters ignore it.
    std::string Name(size_t index) const;
    int64_t Points(size_t index) const;
    int64_t Time(size_t index) const;
    void SetName(size_t index, const std::string& name);
    void SetPoints(size_t index, int64_t points);
    void SetTime(size_t index, int64_t time);

    // Puts the result in when it is at least the last entry's points, above
    // older entries with the same points; the last entry falls out. An
    // empty table takes it as its only entry. The index it took, or -1.
    int32_t Insert(int64_t points, const std::string& name, int64_t time);
    // The index of the last inserted entry, -1 before the first.
    int32_t LastInserted() const { return lastInserted_; }

private:
    std::vector<HighscoreEntry> entries_;
    int32_t lastInserted_ = -1;
};

// The program's table.
HighscoreTable& Highscores();

// The operations on the program's table.
void ResetHighscores();
void ClearHighscores();
size_t GetHighscoreCount();
std::string GetHighscoreName(size_t index);
int64_t GetHighscorePoints(size_t index);
int64_t GetHighscoreTime(size_t index);
void SetHighscoreName(size_t index, const std::string& name);
void SetHighscorePoints(size_t index, int64_t points);
void SetHighscoreTime(size_t index, int64_t time);
// Day of month (1-31), month (1-12) and year of the entry's time in local
// time; 0 outside the table or when the time cannot be converted.
int32_t GetHighscoreDay(size_t index);
int32_t GetHighscoreMonth(size_t index);
int32_t GetHighscoreYear(size_t index);

// A game's score: money x (difficulty + 1) / years played / 1000, in
// integers truncated toward zero. A game that has not run a whole year
// (or whose clock stands before its start year) scores 0; the product
// never overflows, and a result beyond 64 bits saturates.
int64_t ComputeScore(int64_t money, int32_t difficulty, uint32_t currentYear, uint32_t startYear);
// Inserts the score under the name, now, into the program's table; the
// index it took, or -1.
int32_t InsertHighscore(int64_t score, const std::string& name);
