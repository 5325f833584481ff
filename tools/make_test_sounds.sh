#!/usr/bin/env bash
# Makes the Ogg Vorbis fixtures of the decoder tests (committed; run only to change them).
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/audio/fixtures
mkdir -p "$out"
sx() { sox -R "$@"; }

sx -n -r 44100 -c 1 "$out/mono.ogg" synth 0.05 sine 440 fade q 0.005 0.05 0.01
sx -n -r 44100 -c 2 "$out/stereo.ogg" synth 0.05 sine 440 sine 660 fade q 0.005 0.05 0.01
sx -n -r 44100 -c 6 "$out/six_channels.ogg" synth 0.05 sine 300 fade q 0.005 0.05 0.01
sx -n -r 44100 -c 1 "$out/empty_mono.ogg" trim 0 0
sx -n -r 44100 -c 2 "$out/empty_stereo.ogg" trim 0 0
sx -n -r 22050 -c 2 "$out/rate_22050.ogg" synth 0.05 sine 440 fade q 0.005 0.05 0.01
ls -l "$out"
