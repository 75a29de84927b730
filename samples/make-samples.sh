#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Re-creates the bundled samples: a short phrase from espeak-ng, encoded with
# sox as IMA ADPCM (mono) and Microsoft ADPCM (stereo, the right channel a
# sine tone). Needs espeak-ng and sox.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -w "$tmp/speech.wav" "This is adpcm dec, decoding four bit A D P C M to sixteen bit P C M."
sox "$tmp/speech.wav" -r 11025 "$tmp/speech11k.wav"
sox "$tmp/speech11k.wav" -e ima-adpcm speech-ima.wav
sox -n -r 11025 -c 1 "$tmp/tone.wav" synth "$(soxi -D speech-ima.wav)" sine 440 vol 0.3
sox -M "$tmp/speech11k.wav" "$tmp/tone.wav" -e ms-adpcm speech-ms-stereo.wav
