# SPDX-License-Identifier: MIT
"""Shared fixtures: ADPCM WAVE files made by sox and ffmpeg, the bundled
samples, and the command-line decoder's --raw output as the reference.

ADPCMDEC_CLI names the adpcmdec tool built from the same tree (the CTest test
sets it); without it the comparisons with the tool are skipped.
"""
import os
import shutil
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "samples"
FUZZ_WAV = ROOT / "fuzz" / "corpus" / "wav"

MS, IMA = 0x0002, 0x0011
# A run with AddressSanitizer preloaded (a local check of the extension built
# with it): its shadow memory and quarantine defeat the memory-size tests.
UNDER_ASAN = "asan" in os.environ.get("LD_PRELOAD", "")


def _tool(name):
    path = shutil.which(name)
    if not path:
        pytest.skip(f"{name} is not installed (scripts/install-deps.sh installs it)")
    return path


# name: (maker, channels, arguments). sox picks its own block size from the
# rate; ffmpeg's is given. "piped" files come from ffmpeg writing to a pipe:
# no fact chunk and no sizes in the headers.
STREAMS = {
    "ima_mono_sox": ("sox", 1, ["-e", "ima-adpcm"]),
    "ima_stereo_sox": ("sox", 2, ["-e", "ima-adpcm"]),
    "ms_mono_sox": ("sox", 1, ["-e", "ms-adpcm"]),
    "ms_stereo_sox": ("sox", 2, ["-e", "ms-adpcm"]),
    "ima_mono_ffmpeg_512": ("ffmpeg", 1, ["adpcm_ima_wav", "512"]),
    "ima_stereo_ffmpeg_2048": ("ffmpeg", 2, ["adpcm_ima_wav", "2048"]),
    "ms_mono_ffmpeg_256": ("ffmpeg", 1, ["adpcm_ms", "256"]),
    "ms_stereo_ffmpeg_1024": ("ffmpeg", 2, ["adpcm_ms", "1024"]),
    "ima_stereo_ffmpeg_piped": ("ffmpeg-piped", 2, ["adpcm_ima_wav", "1024"]),
    "ms_mono_ffmpeg_piped": ("ffmpeg-piped", 1, ["adpcm_ms", "512"]),
    "ima_mono_ffmpeg_rf64": ("ffmpeg", 1, ["adpcm_ima_wav", "256", "-rf64", "always"]),
}
SAMPLE_FILES = ["speech-ima.wav", "speech-ms-stereo.wav"]
ALL_FILES = sorted(STREAMS) + SAMPLE_FILES


def _signal(path, channels, seconds=1.7, rate=22050):
    """A chirp under noise (left) and a tone with clicks of silence (right)."""
    synth = ["sine", "60-9000"] if channels == 1 else ["sine", "60-9000", "square", "313"]
    subprocess.run([_tool("sox"), "-D", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", str(path),
                    "synth", str(seconds), *synth, "vol", "0.8"], check=True)


def make_stream(name, directory):
    maker, channels, args = STREAMS[name]
    out = Path(directory) / f"{name}.wav"
    if out.exists():
        return out
    pcm = Path(directory) / f"signal{channels}.wav"
    if not pcm.exists():
        _signal(pcm, channels)
    if maker == "sox":
        subprocess.run([_tool("sox"), "-D", str(pcm), *args, str(out)], check=True)
    else:
        codec, block, *muxer = args
        cmd = [_tool("ffmpeg"), "-nostdin", "-v", "error", "-y", "-i", str(pcm), "-c:a", codec,
               "-block_size", block, *muxer, "-f", "wav"]
        if maker == "ffmpeg-piped":
            # Through a pipe, so that ffmpeg cannot go back to fill in sizes.
            out.write_bytes(subprocess.run(cmd + ["-"], check=True, stdout=subprocess.PIPE).stdout)
        else:
            subprocess.run(cmd + [str(out)], check=True)
    return out


@pytest.fixture(scope="session")
def stream_dir(tmp_path_factory):
    return tmp_path_factory.mktemp("streams")


@pytest.fixture(scope="session")
def wav_file(stream_dir):
    """wav_file(name) -> Path of a made stream or a bundled sample."""
    def get(name):
        if name in STREAMS:
            return make_stream(name, stream_dir)
        return SAMPLES / name
    return get


@pytest.fixture(scope="session")
def cli_raw(tmp_path_factory):
    """cli_raw(path, channels) -> int16 array (frames, channels) that `adpcmdec --raw` writes."""
    tool = os.environ.get("ADPCMDEC_CLI") or shutil.which("adpcmdec")
    if not tool:
        pytest.skip("set ADPCMDEC_CLI to the adpcmdec tool built from this tree")
    out_dir = tmp_path_factory.mktemp("cli")
    cache = {}

    def run(path, channels):
        key = str(path)
        if key not in cache:
            out = out_dir / f"{len(cache)}.raw"
            subprocess.run([tool, "--raw", str(path), str(out)], check=True, capture_output=True)
            cache[key] = np.fromfile(out, dtype="<i2").astype(np.int16).reshape(-1, channels)
        return cache[key]
    return run


def wave_parts(data):
    """(format tag, channels, rate, block align, extra bytes, data chunk) of a
    plain (not EXTENSIBLE) WAVE file's bytes; a data size of 0 or 0xFFFFFFFF
    runs to the end."""
    fmt = body = None
    pos = 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if cid == b"fmt ":
            fmt = data[pos + 8:pos + 8 + size]
        elif cid == b"data":
            body = data[pos + 8:] if size in (0, 0xFFFFFFFF) else data[pos + 8:pos + 8 + size]
            break
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, align, _ = struct.unpack_from("<HHIIHH", fmt)
    extra = fmt[18:18 + struct.unpack_from("<H", fmt, 16)[0]] if len(fmt) >= 18 else b""
    return tag, channels, rate, align, bytes(extra), bytes(body)
