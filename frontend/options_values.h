// The options screen's sliders and the values they stand for: music volume
// 0 to 127, effect volume 0 to 1 and gamma 0.2 to 2.0 from a knob position
// on a track of some length, and back. A track of no length gives no value
// (the setting stays as it is).
#pragma once

#include <cstdint>
#include <optional>

std::optional<int32_t> MusicVolumeFromPosition(int32_t position, int32_t track);
int32_t MusicPositionFromVolume(int32_t volume, int32_t track);
std::optional<float> EffectVolumeFromPosition(int32_t position, int32_t track);
int32_t EffectPositionFromVolume(float volume, int32_t track);
std::optional<float> GammaFromPosition(int32_t position, int32_t track);
int32_t GammaPositionFromGamma(float gamma, int32_t track);
