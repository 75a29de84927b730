#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# adpcmdec's RF64 output, once for real: about 1.1 GB of IMA ADPCM stereo
# decodes to 4.1 GiB of PCM, past what a plain WAVE header can count. Two
# runs: the input's size known up front (RF64 from the first byte), and a
# streamed input of unknown size into a file (a JUNK chunk that becomes
# ds64 at the end). sox and ffmpeg must read each output: its length, and
# samples near its end, sought to, equal the bytes adpcmdec wrote there.
# Needs about 9 GB of free disk in the work folder; takes a minute or two.
# Usage: scripts/rf64-check.sh [work folder]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh sox ffmpeg
work=${1:-build/rf64-check}
build=build/rf64-check-release
mkdir -p "$work"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target adpcmdec >/dev/null
tool="$build/tools/adpcmdec/adpcmdec"

blocks=540000            # 2048-byte blocks of 2041 stereo frames
data=$((blocks * 2048))
frames=$((blocks * 2041))
pcm=$((frames * 4))
le32() { printf "\\\\x%02x\\\\x%02x\\\\x%02x\\\\x%02x" $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
fmt='fmt \x14\x00\x00\x00\x11\x00\x02\x00\x44\xac\x00\x00\x00\x00\x00\x00\x00\x08\x04\x00\x02\x00\xf9\x07'
# The ADPCM data: random bytes, streamed, so that the samples at the end
# differ from each other and nothing big is stored but the outputs.
adpcm() { head -c "$data" /dev/urandom; }

check() {
  local name=$1 out=$2
  local size magic
  size=$(stat -c %s "$out")
  magic=$(head -c 4 "$out")
  echo "$name: $size bytes, starts with $magic"
  [ "$magic" = RF64 ] || { echo "$name: not RF64"; exit 1; }
  [ "$size" -eq $((80 + pcm)) ] || { echo "$name: expected $((80 + pcm)) bytes"; exit 1; }
  # Lengths as the peers read them from the header.
  local sox_frames ff_duration
  sox_frames=$(sox --i -s "$out")
  ff_duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$out")
  echo "$name: sox reads $sox_frames samples per channel (expected $frames), ffprobe $ff_duration s"
  [ "$sox_frames" -eq "$frames" ] || { echo "$name: sox reads the wrong length"; exit 1; }
  awk -v d="$ff_duration" -v f="$frames" 'BEGIN { e = f / 44100; exit !(d > e - 0.01 && d < e + 0.01) }' ||
    { echo "$name: ffprobe reads the wrong length"; exit 1; }
  # One second from 10 s before the end, decoded by each peer after a seek,
  # against the bytes at that place in the file.
  local from=$((frames - 441000))
  dd if="$out" of="$work/want.raw" bs=64K iflag=skip_bytes,count_bytes skip=$((80 + from * 4)) count=$((44100 * 4)) \
    status=none
  sox "$out" -t raw -e signed -b 16 -L "$work/sox.raw" trim "${from}s" 44100s
  ffmpeg -nostdin -v error -y -ss "$(awk -v f="$from" 'BEGIN { printf "%.6f", f / 44100 }')" -i "$out" -frames:a 44100 \
    -f s16le "$work/ffmpeg.raw"
  cmp "$work/want.raw" "$work/sox.raw" || { echo "$name: sox decodes other samples"; exit 1; }
  cmp <(head -c $((44100 * 4)) "$work/ffmpeg.raw") "$work/want.raw" ||
    { echo "$name: ffmpeg decodes other samples"; exit 1; }
  echo "$name: sox and ffmpeg read the samples at the end"
}

echo "rf64: known size, $data bytes of IMA ADPCM -> $pcm bytes of PCM"
{ printf "RIFF$(le32 $((data + 40)))WAVE$fmt"; printf "data$(le32 $data)"; adpcm; } |
  "$tool" -v - "$work/known.wav"
check known "$work/known.wav"
rm -f "$work/known.wav"

echo "rf64: streamed, data size 0xFFFFFFFF"
{ printf "RIFF\xff\xff\xff\xffWAVE$fmt"; printf 'data\xff\xff\xff\xff'; adpcm; } | "$tool" -v - "$work/streamed.wav"
check streamed "$work/streamed.wav"
rm -f "$work/streamed.wav" "$work"/*.raw
echo "rf64: ok"
