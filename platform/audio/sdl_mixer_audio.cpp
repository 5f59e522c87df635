/*
 * Plays sound effects on 64 mixer channels and music on one stream through SDL_mixer. LoadSample
 * decodes a sound into a chunk kept by id; Play starts it on the first free channel, raises that
 * channel's generation and returns both packed into the voice id. Calls on a voice compare the
 * generation first, so an id whose channel has been reused has no effect. When a channel ends, the
 * mixer calls back, possibly on the audio thread, and the slot's user word goes to the end
 * handler. Samples, voices and music need a successful Open, and one object at a time can hold the
 * mixer.
 */
#include "platform/audio/sdl_mixer_audio.h"

#include "platform/sdl/sdl_library.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <map>

namespace plat {
namespace {

// Mixer volumes run 0..128.
int MixLevel(float v) {
    // The negated test also turns NaN into 0. A level of 0.5 gives int(64.5), which is 64.
    if (!(v >= 0.0f))
        return 0;
    if (v >= 1.0f)
        return MIX_MAX_VOLUME;
    return int(v * float(MIX_MAX_VOLUME) + 0.5f);
}

// A balance law: the centre plays both sides at full level, a side pan
// lowers the other side linearly.
void PanLevels(float pan, Uint8* left, Uint8* right) {
    // NaN and negative pans become 0, full left. A pan of 0.75 keeps the right side at 255 and
    // lowers the left to 255 * 0.25 * 2 + 0.5, which is 128.
    if (!(pan >= 0.0f))
        pan = 0.0f;
    if (pan > 1.0f)
        pan = 1.0f;
    *left = pan <= 0.5f ? 255 : Uint8(255.0f * (1.0f - pan) * 2.0f + 0.5f);
    *right = pan >= 0.5f ? 255 : Uint8(255.0f * pan * 2.0f + 0.5f);
}

// Per channel: the generation of its current voice and the user word, read
// by the mixer's end callback on the audio thread.
struct ChannelSlot {
    // Atomic because OnChannelFinished may read the slot on the audio thread while the game thread
    // uses it.
    std::atomic<uint32_t> generation{0};
    std::atomic<void*> user{nullptr};
    // Main thread only.
    uint32_t loops = 0;
    float volume = 0.0f;
    float pan = 0.5f;
    bool busy = false;
};

class SdlMixerAudio;
// The object that holds the mixer. The mixer's callback is a plain function that receives only a
// channel number, so it finds its object here.
SdlMixerAudio* gActive = nullptr;
std::atomic<Audio::EndHandler> gEndHandler{nullptr};

class SdlMixerAudio : public Audio {
public:
    ~SdlMixerAudio() override { Close(); }

    bool Open(int32_t hz, int32_t bits, int32_t channels) override {
        if (open_)
            return true;
        // SDL_mixer's state is global to the process, so a second object is refused until the
        // first one closes.
        if (gActive) {
            std::fprintf(stderr, "audio: the mixer is already open\n");
            return false;
        }
        std::string loadError;
        if (!LoadMixer(&loadError)) {
            std::fprintf(stderr, "audio: no mixer: %s\n", loadError.c_str());
            return false;
        }
        const SdlFunctions& sdl = Sdl();
        if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "audio: no sound device: %s\n", sdl.GetError());
            return false;
        }
        // Any depth other than 8 bits opens as signed 16-bit in the machine's byte order. The
        // mixer works in blocks of 2048 sample frames, about 46 ms at 44100 Hz.
        const Uint16 format = bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
        if (Mixer().OpenAudio(hz, format, channels, 2048) != 0) {
            std::fprintf(stderr, "audio: cannot open the mixer: %s\n", sdl.GetError());
            sdl.QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        Mixer().Init(MIX_INIT_OGG | MIX_INIT_MP3);
        Mixer().AllocateChannels(int(kAudioVoiceCount));
        gActive = this;
        Mixer().ChannelFinished(&SdlMixerAudio::OnChannelFinished);
        open_ = true;
        return true;
    }

    void Close() override {
        if (!open_)
            return;
        // Halting comes first, while gActive is still set, so that voices cut off here still reach
        // the end handler. Chunks and music are freed before CloseAudio shuts the mixer down.
        Mixer().HaltChannel(-1);
        CloseMusic();
        for (auto& [id, chunk] : chunks_)
            Mixer().FreeChunk(chunk);
        chunks_.clear();
        Mixer().ChannelFinished(nullptr);
        Mixer().CloseAudio();
        Mixer().Quit();
        Sdl().QuitSubSystem(SDL_INIT_AUDIO);
        gActive = nullptr;
        open_ = false;
    }

    bool IsOpen() const override { return open_; }

    SampleId LoadSample(const void* data, size_t size) override {
        // RWFromConstMem takes its size as an int, hence the upper limit. The 1 passed to
        // LoadWAV_RW makes the mixer close rw itself.
        if (!open_ || !data || size == 0 || size > size_t(INT32_MAX))
            return 0;
        SDL_RWops* rw = Sdl().RWFromConstMem(data, int(size));
        Mix_Chunk* chunk = rw ? Mixer().LoadWAV_RW(rw, 1) : nullptr;
        if (!chunk)
            return 0;
        const SampleId id = nextSample_++;
        chunks_[id] = chunk;
        return id;
    }

    void FreeSample(SampleId sample) override {
        auto it = chunks_.find(sample);
        if (it == chunks_.end())
            return;
        // Mix_FreeChunk halts the channels that play it.
        Mixer().FreeChunk(it->second);
        chunks_.erase(it);
    }

    VoiceId Play(SampleId sample, uint32_t loops, float volume, float pan, void* user) override {
        auto it = chunks_.find(sample);
        if (!open_ || it == chunks_.end())
            return 0;
        for (uint32_t c = 0; c < kAudioVoiceCount; ++c) {
            ChannelSlot& slot = channels_[c];
            // A paused channel holds a voice that Resume may continue, so it does not count as
            // free.
            if (Mixer().Playing(int(c)) || Mixer().Paused(int(c)))
                continue;
            // The generation has 24 bits, since the id's low byte is the channel. It skips 0,
            // because generation 0 on channel 0 would make the id 0, which means no voice. Channel
            // 3 in generation 5 gives 5 * 256 + 3, which is 1283.
            uint32_t generation = (slot.generation.load() + 1) & 0xFFFFFF;
            if (generation == 0)
                generation = 1;
            // The slot is set before the channel starts, so that an end
            // callback of this voice finds its own user word.
            slot.user.store(user);
            slot.generation.store(generation);
            slot.loops = loops;
            Uint8 left = 255, right = 255;
            PanLevels(pan, &left, &right);
            Mixer().Volume(int(c), MixLevel(volume));
            Mixer().SetPanning(int(c), left, right);
            // The mixer counts repeats after the first pass, so n plays are n - 1 repeats: 3
            // becomes 2, 1 becomes 0, and the endless 0 becomes -1.
            if (Mixer().PlayChannel(int(c), it->second, loops == 0 ? -1 : int(loops) - 1) < 0) {
                slot.user.store(nullptr);
                return 0;
            }
            slot.volume = volume;
            slot.pan = pan;
            slot.busy = true;
            return MakeVoiceId(c, generation);
        }
        return 0;
    }

    uint32_t Status(VoiceId voice) const override {
        if (voice == 0)
            return kAudioNone;
        if (!Current(voice))
            return kAudioDone;
        const int c = int(VoiceChannel(voice));
        // Paused is asked first because the mixer also reports a paused channel as playing.
        if (Mixer().Paused(c))
            return kAudioStopped;
        return Mixer().Playing(c) ? kAudioPlaying : kAudioDone;
    }

    bool Stop(VoiceId voice) override {
        if (!Current(voice))
            return false;
        Mixer().Pause(int(VoiceChannel(voice)));
        return true;
    }

    bool Resume(VoiceId voice) override {
        if (!Current(voice))
            return false;
        Mixer().Resume(int(VoiceChannel(voice)));
        return true;
    }

    void Release(VoiceId voice) override {
        if (Current(voice))
            Mixer().HaltChannel(int(VoiceChannel(voice)));
    }

    bool SetVolumePan(VoiceId voice, float volume, float pan) override {
        if (!Current(voice))
            return false;
        ChannelSlot& slot = channels_[VoiceChannel(voice)];
        Uint8 left = 255, right = 255;
        PanLevels(pan, &left, &right);
        Mixer().Volume(int(VoiceChannel(voice)), MixLevel(volume));
        Mixer().SetPanning(int(VoiceChannel(voice)), left, right);
        slot.volume = volume;
        slot.pan = pan;
        return true;
    }

    // Gives back the values as the caller passed them, not the mixer's clamped and rounded levels.
    bool GetVolumePan(VoiceId voice, float* volume, float* pan) const override {
        if (!Current(voice))
            return false;
        *volume = channels_[VoiceChannel(voice)].volume;
        *pan = channels_[VoiceChannel(voice)].pan;
        return true;
    }

    bool GetLoopCount(VoiceId voice, uint32_t* loops) const override {
        if (!Current(voice))
            return false;
        *loops = channels_[VoiceChannel(voice)].loops;
        return true;
    }

    void SetEndHandler(EndHandler handler) override { gEndHandler.store(handler); }

    bool OpenMusic(const std::string& path) override {
        // The old stream goes even when the new one cannot be opened.
        CloseMusic();
        if (!open_)
            return false;
        music_ = Mixer().LoadMUS(path.c_str());
        if (!music_) {
            std::fprintf(stderr, "audio: cannot open music %s: %s\n", path.c_str(), Sdl().GetError());
            return false;
        }
        musicStarted_ = false;
        return true;
    }

    void CloseMusic() override {
        if (!music_)
            return;
        Mixer().HaltMusic();
        Mixer().FreeMusic(music_);
        music_ = nullptr;
    }

    uint32_t MusicStatus() const override {
        if (!music_)
            return kAudioNone;
        // A stream that is open but not yet started counts as stopped.
        if (!musicStarted_ || Mixer().PausedMusic())
            return kAudioStopped;
        return Mixer().PlayingMusic() ? kAudioPlaying : kAudioDone;
    }

    bool StartMusic(uint32_t loops) override {
        if (!music_)
            return false;
        Mixer().VolumeMusic(MixLevel(musicVolume_));
        // Unlike PlayChannel, PlayMusic counts whole plays, so n is passed on without subtracting
        // 1.
        if (Mixer().PlayMusic(music_, loops == 0 ? -1 : int(loops)) != 0)
            return false;
        musicStarted_ = true;
        return true;
    }

    bool PauseMusic(bool pause) override {
        if (!music_ || !musicStarted_)
            return false;
        if (pause)
            Mixer().PauseMusic();
        else
            Mixer().ResumeMusic();
        return true;
    }

    bool SetMusicVolume(float volume) override {
        // This form of the test refuses NaN too. A volume set before Open is kept, and StartMusic
        // applies it.
        if (!(volume >= 0.0f && volume <= 1.0f))
            return false;
        musicVolume_ = volume;
        if (open_)
            Mixer().VolumeMusic(MixLevel(volume));
        return true;
    }

    float GetMusicVolume() const override { return musicVolume_; }

private:
    // Whether a voice id names the current voice of its channel.
    bool Current(VoiceId voice) const {
        // The channel byte can hold up to 255, so it is checked against the 64 slots before it
        // serves as an index.
        const uint32_t c = VoiceChannel(voice);
        return open_ && voice != 0 && c < kAudioVoiceCount &&
               channels_[c].generation.load() == VoiceGeneration(voice);
    }

    // Runs on the audio thread, or on the game thread inside Mix_HaltChannel.
    static void OnChannelFinished(int channel) {
        SdlMixerAudio* self = gActive;
        if (!self || channel < 0 || channel >= int(kAudioVoiceCount))
            return;
        ChannelSlot& slot = self->channels_[size_t(channel)];
        // The exchange hands the user word out once, so the same voice is not reported twice. A
        // voice played with a null user word ends without a call to the handler.
        void* user = slot.user.exchange(nullptr);
        EndHandler handler = gEndHandler.load();
        if (handler && user)
            handler(MakeVoiceId(uint32_t(channel), slot.generation.load()), user);
    }

    bool open_ = false;
    std::array<ChannelSlot, kAudioVoiceCount> channels_{};
    std::map<SampleId, Mix_Chunk*> chunks_;
    SampleId nextSample_ = 1;
    Mix_Music* music_ = nullptr;
    bool musicStarted_ = false;
    float musicVolume_ = 1.0f;
};

} // namespace

std::unique_ptr<Audio> CreateSdlMixerAudio() {
    return std::make_unique<SdlMixerAudio>();
}

} // namespace plat
