#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Re-creates the seed corpora in fuzz/corpus/ from short tones that sox and
ffmpeg encode, for every format and channel layout, plus a few hand-made
descriptions (custom coefficient pairs, a block too short for a data unit,
a refused format code). Needs sox and ffmpeg; the seeds are committed, so
the fuzz job does not run this.

decode/: inputs in the decode fuzzer's format (fuzz/decode_input.h).
wav/:    the WAVE files themselves, cut to a few blocks; also the container
         layouts the WAVE reader handles (RF64, ffmpeg's
         WAVE_FORMAT_EXTENSIBLE, a streamed file, libsndfile's fact count,
         chunks before fmt), which need sndfile-convert too.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DECODE = os.path.join(HERE, "corpus", "decode")
WAV = os.path.join(HERE, "corpus", "wav")

MS, IMA = 0x0002, 0x0011


def chunks(data):
    pos = 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        yield cid, pos, data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)


def read_wave(data):
    fmt = body = None
    for cid, _, content in chunks(data):
        if cid == b"fmt ":
            fmt = content
        elif cid == b"data":
            body = content
    tag, channels, rate, _, align, bits = struct.unpack_from("<HHIIHH", fmt)
    extra = fmt[18:18 + struct.unpack_from("<H", fmt, 16)[0]] if len(fmt) >= 18 else b""
    return tag, channels, align, bits, extra, body


def cut_wave(data, keep):
    """The file with its data chunk cut to `keep` bytes and nothing after."""
    out = bytearray(data[:12])
    for cid, pos, content in chunks(data):
        if cid == b"data":
            out += b"data" + struct.pack("<I", keep) + content[:keep]
            break
        out += data[pos:pos + 8 + len(content) + (len(content) & 1)]
    struct.pack_into("<I", out, 4, len(out) - 8)
    return bytes(out)


def decode_seed(tag, channels, align, extra, stream, calls, raw=None, flags_extra=0):
    flags = (1 if tag == MS else 0) | (2 if channels == 2 else 0) | flags_extra
    raw_tag, raw_channels, raw_bits = raw if raw else (tag, channels, 4)
    if raw:
        flags |= 4
    head = struct.pack("<BHBIHHB", flags, align, len(extra), raw_tag, raw_channels, raw_bits, len(calls))
    return head + b"".join(struct.pack("<BH", piece - 1, room) for piece, room in calls) + extra + stream


def cut_rf64(data, keep):
    """An RF64 file with its data (the last chunk) cut to `keep` bytes, ds64 to match."""
    out = bytearray(data)
    for cid, pos, content in chunks(data):
        if cid == b"ds64":
            ds64 = pos + 8
        if cid == b"data":
            out = out[:pos + 8 + keep]
            struct.pack_into("<Q", out, ds64 + 8, keep)
            return bytes(out)
    raise ValueError("no data chunk")


def reader_seeds(tmp):
    """Container layouts for the WAVE reader, cut to a few blocks."""
    src = os.path.join(tmp, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "2", "-b", "16", src, "synth", "0.3", "sine", "300-3000",
                    "sine", "440"], check=True)
    ff = ["ffmpeg", "-v", "error", "-y", "-i", src]
    rf64 = os.path.join(tmp, "rf64.wav")
    subprocess.run(ff + ["-c:a", "adpcm_ima_wav", "-block_size", "128", "-rf64", "always", rf64], check=True)
    with open(rf64, "rb") as f:
        write(os.path.join(WAV, "ima_stereo_rf64.wav"), cut_rf64(f.read(), 3 * 128))
    ext = os.path.join(tmp, "ext.wav")
    subprocess.run(ff + ["-ar", "96000", "-ac", "1", "-c:a", "adpcm_ms", "-block_size", "64", ext], check=True)
    with open(ext, "rb") as f:
        write(os.path.join(WAV, "ms_mono_extensible_ffmpeg.wav"), cut_wave(f.read(), 3 * 64))
    piped = subprocess.run(ff + ["-ac", "1", "-c:a", "adpcm_ima_wav", "-block_size", "64", "-f", "wav", "-"],
                           check=True, capture_output=True).stdout
    write(os.path.join(WAV, "ima_mono_streamed.wav"), piped[:600])
    snd = os.path.join(tmp, "snd.wav")
    subprocess.run(["sndfile-convert", "-ima-adpcm", src, snd], check=True)
    with open(snd, "rb") as f:
        data = f.read()
    _, _, align, _, _, _ = read_wave(data)
    write(os.path.join(WAV, "ima_stereo_sndfile.wav"), cut_wave(data, 2 * align))
    # A LIST before fmt (odd, so a pad byte follows) and a fact count inside the last block.
    fmt = struct.pack("<HHIIHHHH", IMA, 1, 8000, 4000, 64, 4, 2, 121)
    body = bytes(range(7)) * 27 + bytes(3)
    listed = (b"LIST" + struct.pack("<I", 5) + b"INFO\0\0" + b"fmt " + struct.pack("<I", len(fmt)) + fmt +
              b"fact" + struct.pack("<II", 4, 2 * 121 + 40) + b"data" + struct.pack("<I", len(body)) + body)
    write(os.path.join(WAV, "ima_mono_list_first.wav"), b"RIFF" + struct.pack("<I", 4 + len(listed)) + b"WAVE" + listed)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    os.makedirs(DECODE, exist_ok=True)
    os.makedirs(WAV, exist_ok=True)
    calls = [(13, 0xFFFF), (1, 60), (200, 100), (64, 0xFFFF), (7, 56)]
    with tempfile.TemporaryDirectory() as tmp:
        encoders = []
        for channels in (1, 2):
            for name, tag in (("ms", MS), ("ima", IMA)):
                layout = f"{name}_{'stereo' if channels == 2 else 'mono'}"
                wav = os.path.join(tmp, f"{layout}_sox.wav")
                tones = ["sine", "300-3000"] + (["sine", "440"] if channels == 2 else [])
                subprocess.run(["sox", "-n", "-r", "8000", "-c", str(channels), "-e",
                                "ms-adpcm" if tag == MS else "ima-adpcm", wav, "synth", "0.2"] + tones,
                               check=True)
                encoders.append((layout + "_sox", wav))
                wav = os.path.join(tmp, f"{layout}_ffmpeg.wav")
                subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=500:sample_rate=8000:duration=0.1", "-ac", str(channels),
                                "-c:a", "adpcm_ms" if tag == MS else "adpcm_ima_wav",
                                "-block_size", "64" if channels == 1 else "128", wav], check=True)
                encoders.append((layout + "_ffmpeg", wav))
        for label, path in encoders:
            with open(path, "rb") as f:
                data = f.read()
            tag, channels, align, bits, extra, body = read_wave(data)
            assert bits == 4, (label, bits)
            print(f"{label}: format {tag:#x}, {channels} channel(s), blockAlign {align}, {len(extra)} extra bytes")
            stream = body[: 2 * align + align // 2 + 3]  # two blocks and a part of a third
            write(os.path.join(DECODE, label), decode_seed(tag, channels, align, extra, stream, calls))
            write(os.path.join(WAV, label + ".wav"), cut_wave(data, min(len(body), 2 * align)))

        reader_seeds(tmp)

    # Custom pairs 7 and 8, (300, -100) and (-5, 7), chosen by the headers.
    pairs = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232), (300, -100), (-5, 7)]
    extra = struct.pack("<HH", 500, len(pairs)) + b"".join(struct.pack("<hh", a, b) for a, b in pairs)
    mono = bytes.fromhex("08 64 00 E8 03 D0 07 11 22 33 44 55 07 10 00 00 80 00 80 00 80 88")
    write(os.path.join(DECODE, "ms_mono_custom_pairs"), decode_seed(MS, 1, 15, extra, mono, calls))
    stereo = bytes.fromhex("08 07 64 00 64 00 E8 03 E8 03 D0 07 D0 07 11 F0 0F 77 88")
    write(os.path.join(DECODE, "ms_stereo_custom_pairs"), decode_seed(MS, 2, 19, extra, stereo, calls))
    # A block too short for a data unit, and odd stream content.
    ima = bytes.fromhex("00 80 C8 FF 77 88 00 FF FF 7F 58 00 88 77")
    write(os.path.join(DECODE, "ima_mono_short_block"), decode_seed(IMA, 1, 3, b"", ima, [(1, 0xFFFF)]))
    write(os.path.join(DECODE, "ima_stereo_uneven_block"), decode_seed(IMA, 2, 20, b"\xf9\x01", ima * 3, calls))
    # Descriptions set-up refuses.
    write(os.path.join(DECODE, "refused_format_code"),
          decode_seed(IMA, 1, 256, b"", ima, calls, raw=(0x00010011, 1, 4)))
    write(os.path.join(DECODE, "refused_channels"), decode_seed(MS, 2, 256, b"", ima, calls, raw=(MS, 3, 4)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
