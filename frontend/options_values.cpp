/*
 * Converts by proportion between knob positions and settings. Only the way from knob to setting is
 * clamped; a position worked out from a setting is cut to a whole step but not limited to the
 * track.
 */
#include "frontend/options_values.h"

#include <algorithm>

std::optional<int32_t> MusicVolumeFromPosition(int32_t position, int32_t track) {
    if (track <= 0)
        return std::nullopt;
    // The extra half percent offsets the cut: position 50 of 100 gives 50.5 * 127 / 100 = 64.1,
    // stored as 64.
    const int32_t volume = int32_t((double(position) * 100.0 / double(track) + 0.5) * 127.0 / 100.0);
    return std::clamp(volume, 0, 127);
}

int32_t MusicPositionFromVolume(int32_t volume, int32_t track) {
    return track <= 0 ? 0 : int32_t(double(volume) * double(track) / 127.0);
}

std::optional<float> EffectVolumeFromPosition(int32_t position, int32_t track) {
    if (track <= 0)
        return std::nullopt;
    return std::clamp(float(double(position) * 100.0 / double(track) / 100.0), 0.0f, 1.0f);
}

int32_t EffectPositionFromVolume(float volume, int32_t track) {
    return track <= 0 ? 0 : int32_t(float(track) * volume);
}

std::optional<float> GammaFromPosition(int32_t position, int32_t track) {
    if (track <= 0)
        return std::nullopt;
    const float gamma = float(double(position) * 100.0 / double(track) * 2.0 / 100.0);
    // The lowest tenth of the track gives 0.2 throughout.
    return std::clamp(gamma, 0.2f, 2.0f);
}

int32_t GammaPositionFromGamma(float gamma, int32_t track) {
    return track <= 0 ? 0 : int32_t(float(track) * (gamma * 100.0f / 2.0f) / 100.0f);
}
