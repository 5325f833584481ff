#!/usr/bin/env bash
# Makes the game's sounds, the resource package "default": Ogg Vorbis at 44100 Hz, with
# the channel counts the game's code expects. The files are committed; run this only to
# change them. `sox -R` fixes the random seed, so the same sox gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
out=lumifray/sounds/default
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
sx() { sox -R "$@"; }
# note <file> <seconds> <pitch> <synth type>: one note that starts and ends in silence.
note() { sx -n -r $rate -c 1 "$1" synth "$2" "$4" "$3" fade q 0.004 "$2" 0.06 vol 0.5; }

# Effects.
sx -n -r $rate -c 2 "$out/bullet_fired.ogg" \
  synth 0.14 square 1300-260 square 1250-250 fade q 0.002 0.14 0.08 vol 0.35
sx -n -r $rate -c 1 "$out/bullet_impact_1.ogg" \
  synth 0.12 brownnoise fade q 0.001 0.12 0.1 lowpass 1800 vol 0.9
sx -n -r $rate -c 1 "$out/bullet_impact_2.ogg" \
  synth 0.10 pinknoise fade q 0.001 0.10 0.09 lowpass 2600 vol 0.7
sx -n -r $rate -c 1 "$out/bullet_impact_3.ogg" \
  synth 0.16 brownnoise synth 0.16 sine amod 90 fade q 0.001 0.16 0.14 lowpass 1200 vol 0.9
sx -n -r $rate -c 1 "$out/player_die.ogg" \
  synth 0.8 sine 620-70 tremolo 12 60 fade q 0.005 0.8 0.3 vol 0.6

i=0
for pitch in C5 E5 G5; do note "$work/lf$i.wav" 0.16 "$pitch" pluck; i=$((i + 1)); done
note "$work/lf3.wav" 0.7 C6 pluck
sx "$work"/lf{0,1,2,3}.wav -c 2 "$out/level_finished.ogg" reverb 30 remix 1 1v0.9

note "$work/r0.wav" 0.12 A5 sine
note "$work/r1.wav" 0.35 E6 sine
sx "$work/r0.wav" "$work/r1.wav" -c 2 "$out/rescued.ogg" remix 1 1v0.8

# The music: a melody of sixteen half-second notes over four two-second bass notes. Every
# note begins and ends in silence, so the end of the loop meets its start without a click.
i=0
for pitch in A3 C4 E4 A4 G3 B3 D4 G4 F3 A3 C4 F4 E3 G3 B3 E4; do
  note "$work/m$(printf %02d $i).wav" 0.5 "$pitch" pluck
  i=$((i + 1))
done
i=0
for pitch in A1 G1 F1 E1; do
  note "$work/b$i.wav" 2.0 "$pitch" triangle
  i=$((i + 1))
done
sx "$work"/m*.wav "$work/melody.wav"
sx "$work"/b*.wav "$work/bass.wav" vol 0.7
sx -M "$work/melody.wav" "$work/bass.wav" -C 0 "$out/music.ogg" remix 1v0.9,2v0.4 1v0.4,2v0.9

ls -l "$out"
