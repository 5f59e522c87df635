/*
 * Drives MusicPlayer frame by frame against a fake clock, a settable year and a recording audio
 * backend, and checks which file starts and when. SetUp lays out two soundtrack rows whose years
 * overlap from 1890 to 1900, with one matching file for row 0 and a mix of fitting and unfitting
 * names for row 1. Each test then moves the year, the clock or the settings and reads the
 * backend's list of starts. Time passes only through Frame, so the pauses can be checked to the
 * millisecond.
 */
#include "platform/clock.h"
#include "sound_fixture.h"

#include <set>

namespace {

// Static, because the player takes its year source as a plain function address; a test changes the
// year by writing the field.
struct MusicYear {
    static inline uint32_t year = 1900;
    static uint32_t Get() { return year; }
};

class MusicPlayerTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // 100000 ms lies far past row 0's 5000 ms pause counted from time 0, which the
        // switching-off test relies on.
        plat::Clock::UseFake(100000);
        MusicYear::year = 1900;
        SetMusicYearSource(&MusicYear::Get);
        EnableMusic(1);
        SetMusicVolume(100);
        // One second of sound each; the backend goes by the contents.
        const std::string second = WaveBytes(1000, 1000);
        folder.Write("soundtrack/0/a.mp3", second);
        folder.Write("soundtrack/1/b.mp3", second);
        folder.Write("soundtrack/1/c.MP3", second);
        folder.Write("soundtrack/1/d.mp3.wav", second);
        folder.Write("soundtrack/1/notes.txt", second);
        // A folder whose name fits the filter: the player must pass over it.
        folder.MakeFolder("soundtrack/1/e.mp3");
        Track(0, 1850, 1900, 5000);
        Track(1, 1890, 1999, 1000);
    }
    void TearDown() override {
        // The year source, the switch and the volume are set through free functions, not fixture
        // members, so they are put back for the next test.
        SetMusicYearSource(nullptr);
        EnableMusic(1);
        SetMusicVolume(100);
        plat::Clock::UseReal();
        SoundTest::TearDown();
    }
    static void Track(int32_t row, int32_t first, int32_t last, int32_t pause) {
        SoundtrackRow& r = *SoundtrackTable::GetOrCreateRow(row);
        r.Year0Start = first;
        r.Year1End = last;
        r.PauseAfter = pause;
    }
    std::string Name(const std::string& path) const { return path.substr(path.rfind('/') + 1); }
    // Runs the player for one frame `ms` after the last.
    void Frame(uint32_t ms = 25) {
        // Clock and backend move before the player runs, so a stream that ends within these
        // milliseconds is noticed in the same frame.
        plat::Clock::Advance(ms);
        audio.Advance(ms);
        MusicPlayer(&CurrentWorld());
    }
};

TEST_F(MusicPlayerTest, PicksAFileOfTheFirstRowCoveringTheYearAtOnceAndPlaysItOnce) {
    MusicPlayer(&CurrentWorld());
    ASSERT_EQ(audio.MusicStarts().size(), 1u);
    EXPECT_EQ(Name(audio.MusicStarts()[0].path), "a.mp3"); // 1900 is in both rows: the lower wins
    EXPECT_EQ(audio.MusicStarts()[0].loops, 1u);
    // Volumes count up to 127: 100 reaches the backend as about 0.787.
    EXPECT_FLOAT_EQ(audio.MusicStarts()[0].volume, 100.0f / 127.0f);
}

// Both ends of a row's years count as covered; the folder is the row's index.
TEST_F(MusicPlayerTest, TheYearPicksTheFolderByTheRowsBounds) {
    struct Case {
        uint32_t year;
        const char* folder; // null: nothing plays
    };
    // Each bound stands with a year beyond it: 1900 still belongs to row 0 and 1901 to row 1,
    // while 1849 and 2000 have no row.
    const Case cases[] = {
        {1849, nullptr}, {1850, "/0/"}, {1889, "/0/"},   {1900, "/0/"},
        {1901, "/1/"},   {1999, "/1/"}, {2000, nullptr},
    };
    for (const Case& c : cases) {
        MusicYear::year = c.year;
        ResetMusicPlayer(3);
        audio.ClearRecords();
        MusicPlayer(&CurrentWorld());
        if (!c.folder) {
            EXPECT_TRUE(audio.MusicStarts().empty()) << c.year;
            continue;
        }
        ASSERT_EQ(audio.MusicStarts().size(), 1u) << c.year;
        EXPECT_NE(audio.MusicStarts()[0].path.find(std::string("soundtrack") + c.folder), std::string::npos)
            << c.year << ": " << audio.MusicStarts()[0].path;
        StopMusic();
    }
}

TEST_F(MusicPlayerTest, TakesOnlyFilesWhoseNameContainsLowerCaseMp3) {
    MusicYear::year = 1950;
    std::set<std::string> chosen;
    // Many seeds let the random choice reach each candidate; the exact set below then fails on a
    // missing name as well as on an extra one.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ResetMusicPlayer(seed);
        audio.ClearRecords();
        MusicPlayer(&CurrentWorld());
        ASSERT_EQ(audio.MusicStarts().size(), 1u) << seed;
        chosen.insert(Name(audio.MusicStarts()[0].path));
        StopMusic();
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"b.mp3", "d.mp3.wav"}));
}

TEST_F(MusicPlayerTest, WaitsThePauseOfTheRowThatEndedBeforeTheNextFile) {
    MusicPlayer(&CurrentWorld()); // row 0, 1 s long, pause 5 s
    ASSERT_EQ(audio.MusicStarts().size(), 1u);
    MusicYear::year = 1950; // the next file comes from row 1 (pause 1 s)
    Frame(1000);            // ended, seen and closed on this frame
    EXPECT_EQ(audio.MusicPath(), "");
    // Row 0's 5000 ms count although the year already points to row 1, whose 1000 ms would have
    // run out here. 4975 is too early; 25 more reach the pause exactly.
    Frame(4975);
    EXPECT_EQ(audio.MusicStarts().size(), 1u);
    Frame(25);
    ASSERT_EQ(audio.MusicStarts().size(), 2u);
    EXPECT_NE(Name(audio.MusicStarts()[1].path), "a.mp3");
    // Now row 1's pause counts.
    Frame(1000);
    Frame(975);
    EXPECT_EQ(audio.MusicStarts().size(), 2u);
    Frame(25);
    EXPECT_EQ(audio.MusicStarts().size(), 3u);
}

TEST_F(MusicPlayerTest, AVolumeChangeReachesThePlayingStreamOnTheNextFrame) {
    MusicPlayer(&CurrentWorld());
    SetMusicVolume(50);
    EXPECT_FLOAT_EQ(audio.GetMusicVolume(), 100.0f / 127.0f);
    Frame();
    EXPECT_FLOAT_EQ(audio.GetMusicVolume(), 50.0f / 127.0f);
}

TEST_F(MusicPlayerTest, SwitchingOffStopsAtOnceAndOnStartsAfterThePauseFromTimeZero) {
    MusicPlayer(&CurrentWorld());
    ASSERT_NE(audio.MusicPath(), "");
    EnableMusic(0);
    EXPECT_EQ(audio.MusicPath(), "");
    Frame();
    EXPECT_EQ(audio.MusicStarts().size(), 1u);
    EnableMusic(1);
    Frame(); // the fake clock stands far past 5 s after time 0
    EXPECT_EQ(audio.MusicStarts().size(), 2u);
}

TEST_F(MusicPlayerTest, NothingPlaysWithoutARowAFolderOrAPlayableFile) {
    MusicYear::year = 2500; // no row
    Frame();
    MusicYear::year = 1850; // row 0, whose only file is no sound
    // The name still passes the filter, but the contents are not a sound.
    folder.Write("soundtrack/0/a.mp3", "broken");
    // Ten seconds exceed every pause set here, so silence cannot be blamed on waiting.
    Frame(10000);
    Track(2, 1700, 1800, 0); // a row without a folder
    MusicYear::year = 1750;
    Frame(10000);
    SoundtrackTable::Clear();
    Frame(10000);
    EXPECT_TRUE(audio.MusicStarts().empty());
}

} // namespace
