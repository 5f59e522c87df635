/*
 * Plays the sounds of table rows for rectangles on the map or the screen, louder near the view's
 * centre and panned by their place across it. RefreshSoundPositions takes a snapshot of the view,
 * sizes the voice lists and adjusts running voices after the view has changed; until it has run,
 * the lists are empty and PlaySoundEvent finds no voice. SoundEmitter::Update starts sounds
 * through PlaySoundEvent and keeps the voice's index. Play counts and last start times are written
 * into the table rows, so users of a row share them.
 */
#include "view/sound_events.h"

#include "data/generated/sound_tables.h"
#include "engine/frame.h"
#include "engine/viewport.h"
#include "view/random_table.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

struct ViewSnapshot {
    int32_t width = 0, height = 0;
    int32_t zoomLevel = -1;
    int32_t originX = 0, originY = 0;
    int32_t tileHeight = 0;
    int32_t volume = 0;
    EngineRect inner;
};

struct Events {
    std::array<std::vector<SoundInstance>, kSoundChannelCount> channels;
    ViewSnapshot view;
    ViewSnapshot last; // the view at the last refresh; zoom -1 at first
    uint8_t enabled = 1;
    float master = 1.0f;
    std::string folder;
    SoundViewInput (*source)() = nullptr;
};

Events& E() {
    static Events e;
    return e;
}

SoundViewInput EngineView() {
    SoundViewInput in;
    Engine::GetScreenSize(&in.width, &in.height);
    in.zoomLevel = Viewport::GetZoomLevel();
    const ScreenPoint origin = Viewport::GetOrigin();
    in.originX = origin.x;
    in.originY = origin.y;
    int32_t tileWidth = 0;
    Viewport::GetTileSize(tileWidth, in.tileHeight);
    in.zoomVolumeFactor = Viewport::GetZoomVolume();
    in.innerRect = Viewport::GetInnerRect();
    return in;
}

// A database float that must be a non-negative amount: NaN and negatives
// count as 0.
float Amount(float v) {
    return v > 0.0f ? v : 0.0f;
}

int32_t Saturate(int64_t v) {
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

uint64_t IntegerSqrt(uint64_t n) {
    // A double holds only 53 bits exactly, so the estimate can be off for large n; the two loops
    // step it to the largest r with r * r <= n.
    uint64_t r = uint64_t(std::sqrt(double(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

EngineRect ProjectSoundRect(const EngineRect& r) {
    const ViewSnapshot& v = E().view;
    auto sx = [&](int64_t x, int64_t y) { return Saturate((x - y) * 3 * v.tileHeight / 2 + v.originX); };
    auto sy = [&](int64_t x, int64_t y) { return Saturate((x + y) * v.tileHeight / 2 + v.originY); };
    // The map rectangle becomes a diamond on screen and the result is its bounding box, each side
    // taken from another corner. With tile height 32 and origin 0, the tile from (0, 0) to (1, 1)
    // gives left -48, top 0, right 48, bottom 32.
    return {sx(r.left, r.bottom), sy(r.left, r.top), sx(r.right, r.top), sy(r.right, r.bottom)};
}

EngineRect ScreenRect(const EngineRect& rect, uint8_t mapFlag) {
    return mapFlag ? ProjectSoundRect(rect) : rect;
}

bool IsRectOnScreen(const EngineRect& r) {
    const ViewSnapshot& v = E().view;
    return r.right >= 1 && r.bottom >= 1 && r.top < v.height && r.left < v.width;
}

int32_t VolumeForRect(const EngineRect& r) {
    const ViewSnapshot& v = E().view;
    const int64_t m = 2 * int64_t(v.width);
    if (m <= 0)
        return 0;
    const int64_t cx = (int64_t(v.inner.left) + v.inner.right) / 2;
    const int64_t cy = (int64_t(v.inner.top) + v.inner.bottom) / 2;
    const int64_t dx = (int64_t(r.left) + r.right) / 2 - cx;
    const int64_t dy = (int64_t(r.top) + r.bottom) / 2 - cy;
    // In 64 bits: far rectangles would overflow 32.
    const uint64_t d2 = uint64_t(dx * dx) + uint64_t(dy * dy);
    const uint64_t d = IntegerSqrt(d2);
    if (d > uint64_t(m))
        return 0;
    // Falls evenly from the view volume at the centre to 0 at twice the view width: with width
    // 1000 and volume 100, a distance of 500 gives 1500 * 100 / 2000 = 75.
    return int32_t((m - int64_t(d)) * v.volume / m);
}

// A voice volume from the distance volume and the row's factor, truncated
// and held to 0..127.
int32_t ScaledVolume(int32_t distanceVolume, float factor) {
    const float v = float(distanceVolume) * Amount(factor);
    if (!(v < 127.0f))
        return 127;
    return int32_t(v);
}

const SoundFilesRow* Row(uint32_t row) {
    return row <= uint32_t(INT32_MAX) ? SoundFilesTable::Find(int32_t(row)) : nullptr;
}

SoundFilesRow* MutableRow(uint32_t row) {
    return row <= uint32_t(INT32_MAX) ? SoundFilesTable::FindMutable(int32_t(row)) : nullptr;
}

uint32_t RowRepeat(uint32_t row) {
    const SoundFilesRow* r = Row(row);
    return r ? uint32_t(r->SoundRepeat) : 0;
}

void LowerPlayCount(uint32_t row) {
    SoundFilesRow* r = MutableRow(row);
    // PlaySoundEvent does not count up rows without a limit, and the test for 0 keeps their count
    // from being lowered further.
    if (row != 0 && r && r->PlayCount != 0)
        --r->PlayCount;
}

void ResizeSoundChannels() {
    for (uint32_t c = 0; c < kSoundChannelCount; ++c) {
        std::vector<SoundInstance>& voices = E().channels[c];
        const SoundChannelRow* row = SoundChannelTable::Find(int32_t(c));
        int32_t k = row ? row->MaximumNrOfSounds : 0;
        if (k < 0)
            k = 0;
        if (k > kMaxVoicesPerChannel)
            k = kMaxVoicesPerChannel;
        const size_t want = size_t(k);
        if (voices.size() < want) {
            const size_t n = voices.size();
            voices.resize(want);
            // Each new voice needs its sample, because IsFree calls a voice without one free and
            // PlaySoundEvent would then dereference null.
            for (size_t i = n; i < want; ++i)
                voices[i].sample = std::make_unique<SoundSample>();
        } else if (voices.size() > want) {
            voices.resize(want);
        }
    }
}

} // namespace

// A free voice may still carry the row of its finished sound, whose play count is lowered only
// when the voice is taken again.
bool SoundInstance::IsFree() const {
    return !sample || sample->Handle() == 0 || sample->GetStatus() == kSoundDone;
}

void UpdateSoundView() {
    Events& e = E();
    const SoundViewInput in = e.source ? e.source() : EngineView();
    ViewSnapshot& v = e.view;
    v.width = in.width;
    v.height = in.height;
    v.zoomLevel = in.zoomLevel;
    v.originX = in.originX;
    v.originY = in.originY;
    v.tileHeight = in.tileHeight;
    v.inner = in.innerRect;
    // Half master volume and a zoom factor of 0.8 give 50.8, rounded to 51. A NaN fails the first
    // comparison below and counts as 0.
    const float volume = std::nearbyint(127.0f * (e.master * in.zoomVolumeFactor));
    v.volume = volume > 0.0f ? (volume < 127.0f ? int32_t(volume) : 127) : 0;
}

int32_t GetSoundViewVolume() {
    return E().view.volume;
}

void SetSoundViewSource(SoundViewInput (*source)()) {
    E().source = source;
}

// Forgets the voices and both views but keeps the switch, master volume, folder and source.
// Nothing can play again until RefreshSoundPositions has rebuilt the lists.
void ResetSoundEvents() {
    Events& e = E();
    for (auto& channel : e.channels)
        channel.clear();
    e.view = ViewSnapshot();
    e.last = ViewSnapshot();
}

uint8_t IsSoundEnabled() {
    return E().enabled;
}

void SetSoundEnabled(uint8_t on) {
    E().enabled = on;
}

bool SetSfxVolume(float volume) {
    // Written as a negated range test so that NaN is refused too.
    if (!(volume >= 0.0f && volume <= 1.0f))
        return false;
    E().master = volume;
    return true;
}

float GetSfxVolume() {
    return E().master;
}

SoundInstance* GetSoundInstance(uint32_t channel, uint32_t index) {
    if (channel >= kSoundChannelCount || index >= E().channels[channel].size())
        return nullptr;
    return &E().channels[channel][index];
}

int32_t PanFromRect(const EngineRect& r) {
    const int64_t width = int64_t(r.right) - r.left;
    const int64_t denominator = width + E().view.width;
    if (denominator == 0)
        return 64;
    // Runs from 10 for a rectangle just left of the view to 117 for one just right of it. In a
    // view 1000 wide, 450 to 550 gives 550 * 107 / 1100 + 10 = 63.
    const int64_t p = (width / 2 + (int64_t(r.right) + r.left) / 2) * 107 / denominator + 10;
    return int32_t(p < 10 ? 10 : (p > 117 ? 117 : p));
}

std::string GetSoundFileName(uint32_t row) {
    // File names are taken as they stand: a "\n" in one is a folder
    // separator followed by an "n", never a line feed.
    const SoundFilesRow* r = Row(row);
    return r ? r->Filename : std::string();
}

void SetSoundFolder(const std::string& path) {
    E().folder = SoundSystem::SoundFolderName(path);
}

const std::string& GetSoundFolder() {
    return E().folder;
}

int32_t PlaySoundEvent(uint32_t row, const EngineRect* rect, uint8_t mapFlag) {
    Events& e = E();
    if (row == 0 || !rect || !e.enabled || !IsSoundAvailable())
        return -1;
    SoundFilesRow* sound = MutableRow(row);
    if (!sound)
        return -1;
    // Heard when r < P x 100: a chance of 0 is never heard, 1 always.
    const uint32_t r = RandomTable() % 100u;
    // r runs from 0 to 99, so a probability of 0.25 lets 0 to 24 through, 25 cases in 100.
    if (!(float(r) < Amount(sound->Probability) * 100.0f))
        return -1;
    const std::string name = GetSoundFileName(row);
    if (name.empty())
        return -1;
    const int32_t c = sound->Sound_Channel;
    if (c < 0 || c >= int32_t(kSoundChannelCount))
        return -1;
    const EngineRect screen = ScreenRect(*rect, mapFlag);
    if (!IsRectOnScreen(screen))
        return -1;
    const uint32_t repeat = uint32_t(sound->SoundRepeat);
    const uint32_t repeatMin = uint32_t(sound->SoundRepeatMin);
    uint32_t loops = repeat;
    // A random count from the minimum up to one below the repeat: 2 and 5 give 2, 3 or 4. The test
    // also keeps the modulus above 0; otherwise repeat stands as it is.
    if (repeat > repeatMin)
        loops = repeatMin + RandomTable() % (repeat - repeatMin);
    const uint32_t limit = uint32_t(sound->MaxSimultaneousPlaybacks);
    const bool limitReached = limit != 0 && sound->PlayCount >= limit;
    std::vector<SoundInstance>& voices = e.channels[size_t(c)];
    for (size_t i = 0; i < voices.size(); ++i) {
        SoundInstance& voice = voices[i];
        const uint32_t p = voice.row;
        const uint32_t rp = RowRepeat(p);
        if (!voice.IsFree()) {
            // A sound with repeat 0 that this voice already plays is not started again; the voice
            // takes the new rectangle and its index is returned.
            if (rp == 0 && p == row) {
                voice.rect = *rect;
                return int32_t(i);
            }
            continue;
        }
        if (limitReached && rp == 0)
            continue;
        // The finished sound gives up its count here. Clearing the row as well keeps a failed
        // start below from lowering that count again at the next try.
        if (p != 0)
            LowerPlayCount(p);
        voice.row = 0;
        SoundSample& sample = *voice.sample;
        SoundSystem::SetSampleVolume(sample, ScaledVolume(VolumeForRect(screen), sound->SoundVolume));
        SoundSystem::SetSamplePan(sample, PanFromRect(screen));
        // A file that cannot be played leaves the voice free and counts
        // nothing.
        if (!sample.SetFile(name) || !SoundSystem::PlayFileSample(sample, loops))
            return -1;
        voice.mapFlag = mapFlag;
        // Kept unprojected, so that RefreshSoundPositions can place a map rectangle anew when the
        // view moves.
        voice.rect = *rect;
        voice.volumeFactor = sound->SoundVolume;
        voice.row = row;
        if (limit != 0)
            ++sound->PlayCount;
        return int32_t(i);
    }
    return -1;
}

void RefreshSoundPositions() {
    Events& e = E();
    if (!IsSoundAvailable())
        return;
    UpdateSoundView();
    ResizeSoundChannels();
    const ViewSnapshot& v = e.view;
    ViewSnapshot& last = e.last;
    if (v.originX == last.originX && v.originY == last.originY && v.zoomLevel == last.zoomLevel &&
        v.width == last.width && v.height == last.height)
        return;
    last = v;
    for (auto& channel : e.channels) {
        for (SoundInstance& voice : channel) {
            if (voice.IsFree())
                continue;
            const EngineRect screen = ScreenRect(voice.rect, voice.mapFlag);
            const int32_t volume = ScaledVolume(VolumeForRect(screen), voice.volumeFactor);
            uint32_t loops = 1;
            // A voice gone silent with a loop count of 0 is let go and its play count lowered; any
            // other stays and plays on at volume 0.
            if (volume == 0 && voice.sample->GetLoopCount(&loops) && loops == 0) {
                LowerPlayCount(voice.row);
                voice.row = 0;
                voice.sample->ReleaseHandle();
                continue;
            }
            SoundSystem::SetSampleVolume(*voice.sample, volume);
            SoundSystem::SetSamplePan(*voice.sample, PanFromRect(screen));
        }
    }
}

bool SoundEmitter::Update(uint32_t nowMs) {
    const uint32_t row = GetSoundCategory();
    if (row == 0)
        return true;
    SoundFilesRow* sound = MutableRow(row);
    if (!sound)
        return true;
    if (voiceIndex_ != -1) {
        const int32_t c = sound->Sound_Channel;
        SoundInstance* voice = c >= 0 ? GetSoundInstance(uint32_t(c), uint32_t(voiceIndex_)) : nullptr;
        if (!voice || (voice->row == row && voice->IsFree()))
            voiceIndex_ = -1;
        return true;
    }
    // LastStartTime belongs to the row, so emitters of one row share the wait: with a timeout of
    // 3000 and a start at 10000, none starts before 13000.
    if (nowMs - sound->LastStartTime < uint32_t(sound->SoundTimeout))
        return false;
    // Set before the attempt, so one that fails by chance or off screen also waits out the
    // timeout.
    sound->LastStartTime = nowMs;
    EngineRect rect;
    voiceIndex_ = PlaySoundEvent(row, GetSoundRect(&rect), IsMapRect());
    return voiceIndex_ != -1;
}
