#!/usr/bin/env bash
# Makes the game's default sound effects and music with sox's synthesiser.
# The output is byte for byte the same on every run (sox -R), so the files
# are committed and tests/tools/sounds_current.sh checks that they are what
# this script makes.
#
#   make_sounds.sh [ROOT]   writes ROOT/sfx/*.wav and ROOT/soundtrack/<row>/*.mp3
#                           (ROOT defaults to gamedata)
set -euo pipefail
root="${1:-gamedata}"
command -v sox >/dev/null || { echo "make_sounds: sox is not installed" >&2; exit 1; }
mkdir -p "$root/sfx" "$root/soundtrack/0" "$root/soundtrack/1"

# Effects: 16-bit mono PCM WAVE at 11025 Hz, short.
effect() {
    local name="$1"
    shift
    sox -R -n -r 11025 -b 16 -c 1 "$root/sfx/$name.wav" synth "$@"
}
effect click 0.05 sine 1200 fade 0 0.05 0.03
# The interface's Okay and Cancel: a short rising and a short falling chirp.
effect ui_okay 0.12 sine 880-1320 fade 0 0.12 0.05 vol 0.7
effect ui_cancel 0.12 sine 990-660 fade 0 0.12 0.05 vol 0.7
effect explosion 0.8 brownnoise fade 0.01 0.8 0.6
effect surf 1.5 pinknoise tremolo 0.5 60 vol 0.5
effect hum 1 sine 60 sine 120 vol 0.6
effect birds 0.3 sine 2000-3200 vol 0.5
effect horn 0.4 square 330 square 415 fade 0.02 0.4 0.1 vol 0.4
effect machine 1 square 50 tremolo 8 80 vol 0.4
# Vehicles setting off: road vehicles sound the horn above; a steam
# whistle, a diesel or electric engine's two-tone horn, a ship's deep horn
# and an aircraft's engine.
effect whistle 0.6 sine 740 sine 932 fade 0.03 0.6 0.15 vol 0.4
effect rail_horn 0.6 sawtooth 277 sawtooth 349 fade 0.03 0.6 0.15 vol 0.3
effect ship_horn 1.2 sawtooth 98 sawtooth 147 fade 0.05 1.2 0.3 vol 0.4
effect aircraft 1 sawtooth 80 tremolo 25 60 fade 0.3 1 0.3 vol 0.4
# Town buildings heard from the map: a church bell's strike (a fundamental
# with its minor third and octave, dying away), a town hall's clock chime
# and the murmur of a crowd at a market or a theatre.
effect bell 2.5 sine 330 synth 2.5 sine mix 396 synth 2.5 sine mix 660 fade l 0.005 2.5 2.45 vol 0.6
effect chime 1.2 sine 784 synth 1.2 sine mix 1176 fade l 0.005 1.2 1.15 vol 0.5
effect murmur 2 brownnoise band 500 300 tremolo 3 60 fade 0.3 2 0.5 vol 0.8

# Music: one piece per soundtrack row, over a minute each, as 32 kbit/s
# MP3: a plucked melody over a bass that plays each bar's chord root. A
# piece is written as sections of notes (one a beat, "-" a rest) and the
# order they are played in; the bass line holds one root a bar of four
# beats, section by section like the melody.
note() {
    local file="$1" length="$2" pitch="$3" volume="$4"
    if [ "$pitch" = "-" ]; then
        sox -R -n -r 22050 -b 16 -c 1 "$file" trim 0 "$length"
    else
        sox -R -n -r 22050 -b 16 -c 1 "$file" synth "$length" pluck "$pitch" vol "$volume"
    fi
}
# piece OUT BEAT ORDER: the sections are the arrays melody_<name> and
# bass_<name> for each name in ORDER.
piece() {
    local out="$1" beat="$2" order="$3"
    local work bar
    work=$(mktemp -d)
    bar=$(awk "BEGIN { print $beat * 4 }")
    local tops=() bottoms=() i=0 name pitch
    for name in $order; do
        local -n melody="melody_$name" bass="bass_$name"
        for pitch in "${melody[@]}"; do
            note "$work/m$i.wav" "$beat" "$pitch" 0.55
            tops+=("$work/m$i.wav")
            i=$((i + 1))
        done
        for pitch in "${bass[@]}"; do
            note "$work/b$i.wav" "$bar" "$pitch" 0.45
            bottoms+=("$work/b$i.wav")
            i=$((i + 1))
        done
    done
    sox -R "${tops[@]}" "$work/top.wav"
    sox -R "${bottoms[@]}" "$work/bottom.wav"
    sox -R -m "$work/top.wav" "$work/bottom.wav" -C 32 "$out" fade 0 -0 2
    rm -rf "$work"
}

# The early days: a waltzing tune in C at a steady walk.
melody_a=(C4 E4 G4 E4 F4 A4 C5 A4 G4 E4 C4 E4 D4 F4 G4 - C4 E4 G4 C5 B4 G4 E4 C4 D4 F4 A4 F4 G4 B4 C5 -)
bass_a=(C2 F2 C2 G2 C2 G2 D2 C2)
melody_b=(A4 C5 E5 C5 A4 G4 F4 E4 F4 A4 C5 A4 G4 - E4 - D4 F4 A4 F4 E4 G4 C5 G4 F4 D4 B3 D4 C4 - C4 -)
bass_b=(A2 A2 F2 C2 D2 C2 G2 C2)
melody_c=(E4 E4 G4 G4 A4 A4 G4 - F4 F4 E4 E4 D4 D4 C4 - G4 G4 F4 F4 E4 E4 D4 - G4 G4 F4 F4 E4 E4 D4 -)
bass_c=(C2 F2 F2 C2 C2 G2 C2 G2)
piece "$root/soundtrack/0/early_days.mp3" 0.4 "a a b a c b a"

# Modern times: a quicker tune in A minor.
melody_d=(A3 C4 E4 A4 G4 E4 C4 E4 F3 A3 C4 F4 E4 C4 A3 C4 G3 B3 D4 G4 F4 D4 B3 G3 A3 E4 A4 - A4 - - -)
bass_d=(A2 A2 F2 F2 G2 G2 A2 A2)
melody_e=(C5 B4 A4 G4 A4 - E4 - F4 G4 A4 C5 B4 - G4 - A4 G4 F4 E4 F4 - D4 - E4 F4 G4 B4 A4 - - -)
bass_e=(A2 E2 F2 G2 D2 D2 E2 A2)
melody_f=(E4 A4 E4 A4 C5 A4 E4 - D4 G4 D4 G4 B4 G4 D4 - C4 F4 C4 F4 A4 F4 C4 - B3 E4 G4 B4 E5 - - -)
bass_f=(A2 A2 G2 G2 F2 F2 E2 E2)
piece "$root/soundtrack/1/modern_times.mp3" 0.3 "d e d f e f d e d"
