#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""adpcmdec.read against soundfile.read (libsndfile) and the C reader's loop.

Makes 60-second streams (44.1 kHz, noise and a sweep) into a cache folder:
Microsoft and IMA ADPCM, mono and stereo, with sox's block sizes, and the
other common stereo block size of each with ffmpeg (ms-stereo-512,
ima-stereo-2048). For each it first checks that both packages decode the
same samples over the length they share (libsndfile pads ADPCM to whole
blocks, so its length may exceed the exact one), as int16 and as float32
and float64, bit for bit. Then it times

    read        adpcmdec.read(path)                       int16
    c-loop      the C reader's own loop over the same path: requests of 4096
                frames into one reused buffer, nothing handed to Python
    soundfile   soundfile.read(path, dtype="int16")
    read-f32    adpcmdec.read(path, dtype="float32")
    sf-f32      soundfile.read(path, dtype="float32")

in paired rounds: each round runs the two of a pair back to back (in turns
first), so that a busy machine slows both alike. The pairs are soundfile /
read, read / c-loop and sf-f32 / read-f32; it prints per stream the fastest
time of each contender and the median over the rounds of each pair's ratio.
The goals: soundfile / read at least 8 on ms-stereo, read / c-loop at most
1.25 and sf-f32 / read-f32 at least 5 on every stream. The last line compares the
files read on threads with one after the other. Exits 1 when samples
disagree, or, with --check-goals, when a goal is missed.

    venv/bin/python python/bench/read_vs_soundfile.py [--seconds 60] [--rounds 15] [--dir DIR] [--check-goals]

Needs the adpcmdec package, numpy, soundfile (python3-soundfile), sox and ffmpeg.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import adpcmdec
from adpcmdec import _adpcmdec

try:
    import soundfile
except ImportError:  # pragma: no cover - reported, not hidden
    sys.exit("needs soundfile: apt-get install python3-soundfile")

# name, channels, maker and its arguments
STREAMS = [
    ("ms-mono", 1, ["sox", "ms-adpcm"]),
    ("ms-stereo", 2, ["sox", "ms-adpcm"]),
    ("ima-mono", 1, ["sox", "ima-adpcm"]),
    ("ima-stereo", 2, ["sox", "ima-adpcm"]),
    ("ms-stereo-512", 2, ["ffmpeg", "adpcm_ms", "512"]),
    ("ima-stereo-2048", 2, ["ffmpeg", "adpcm_ima_wav", "2048"]),
]
# ratio: (numerator, denominator, the stream it is asked of or None for all, goal)
PAIRS = {
    "sf/read": ("soundfile", "read", "ms-stereo", 8.0),
    "read/c": ("read", "c-loop", None, 1.25),
    "sf32/read32": ("sf-f32", "read-f32", None, 5.0),
}


def tool(name):
    return shutil.which(name) or sys.exit(f"needs {name}")


def make_stream(directory, name, channels, maker, seconds):
    path = os.path.join(directory, f"{name}-{seconds}s.wav")
    if os.path.exists(path):
        return path
    src = path + ".src.wav"
    length = str(seconds)
    synth = (["synth", length, "sine", "100-3000", "pinknoise"] if channels == 2 else
             ["synth", length, "pinknoise", "synth", length, "sine", "mix", "300-2000"])
    subprocess.run([tool("sox"), "-q", "-n", "-r", "44100", "-c", str(channels), "-b", "16", src, *synth, "gain", "-8"],
                   check=True)
    if maker[0] == "sox":
        subprocess.run([tool("sox"), "-q", src, "-e", maker[1], path], check=True)
    else:
        subprocess.run([tool("ffmpeg"), "-nostdin", "-v", "error", "-y", "-i", src, "-c:a", maker[1],
                        "-block_size", maker[2], path], check=True)
    os.remove(src)
    return path


def samples_agree(path):
    for dtype in ("int16", "float32", "float64"):
        ours, rate = adpcmdec.read(path, dtype=dtype)
        theirs, their_rate = soundfile.read(path, dtype=dtype)
        common = min(len(ours), len(theirs))
        if rate != their_rate or ours.dtype != theirs.dtype or not np.array_equal(ours[:common], theirs[:common]):
            return False, common
    return True, common


def timed(fn):
    t = time.perf_counter()
    fn()
    return time.perf_counter() - t


def processor():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return platform.processor() or "unknown processor"
    model = next((line.split(":", 1)[1].strip() for line in text.splitlines() if line.startswith("model name")), "?")
    flags = next((line.split(":", 1)[1].split() for line in text.splitlines() if line.startswith("flags")), [])
    units = [f for f in ("avx2", "avx512f", "avx512bw", "avx512vl", "avx512vbmi", "avx512_vbmi2") if f in flags]
    return f"{model} ({', '.join(units) or 'no AVX2'})"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--rounds", type=int, default=15)
    ap.add_argument("--dir", help="where the streams are made and kept (default: a temporary folder)")
    ap.add_argument("--check-goals", action="store_true", help="exit 1 when a goal is missed")
    args = ap.parse_args()

    tmp = None
    directory = args.dir
    if not directory:
        tmp = tempfile.TemporaryDirectory()
        directory = tmp.name
    os.makedirs(directory, exist_ok=True)

    print(f"adpcmdec {adpcmdec.__version__} (decoder 0x{adpcmdec.decoder_version:08x}) vs soundfile "
          f"{soundfile.__version__} (libsndfile {soundfile.__libsndfile_version__}), {args.seconds} s streams, "
          f"{args.rounds} paired rounds, on {processor()}")
    print("times are the fastest of the rounds in ns per sample; ratios the median of the rounds'")
    failed = False
    paths = []
    for name, channels, maker in STREAMS:
        path = make_stream(directory, name, channels, maker, args.seconds)
        paths.append(path)
        agree, common = samples_agree(path)
        samples = adpcmdec.info(path).frames * channels
        contenders = {
            "read": lambda: adpcmdec.read(path),
            "c-loop": lambda: _adpcmdec.c_read_loop(path),
            "soundfile": lambda: soundfile.read(path, dtype="int16"),
            "read-f32": lambda: adpcmdec.read(path, dtype="float32"),
            "sf-f32": lambda: soundfile.read(path, dtype="float32"),
        }
        for fn in contenders.values():
            fn()  # warm the page cache and the allocator
        times = {k: [] for k in contenders}
        per_round = {k: [] for k in PAIRS}
        for round_no in range(args.rounds):
            for key, (top, bottom, _, _) in PAIRS.items():
                order = (top, bottom) if round_no % 2 == 0 else (bottom, top)
                took = {k: timed(contenders[k]) for k in order}
                for k, t in took.items():
                    times[k].append(t)
                per_round[key].append(took[top] / took[bottom])
        ratios = {k: statistics.median(v) for k, v in per_round.items()}
        missed = []
        for key, (_, _, only, goal) in PAIRS.items():
            if only not in (None, name):
                continue
            if (ratios[key] > goal) if key == "read/c" else (ratios[key] < goal):
                missed.append(f"{key} goal {goal:g}")
        best = {k: min(v) / samples * 1e9 for k, v in times.items()}
        print(f"{name:15s} " + "  ".join(f"{k} {v:5.3f}" for k, v in best.items()) + "  |  " +
              "  ".join(f"{k} {v:5.2f}" for k, v in ratios.items()) +
              f"  |  {'samples agree' if agree else 'SAMPLES DIFFER'} over {common} frames" +
              (f"  MISSED: {', '.join(missed)}" if missed else ""))
        failed |= not agree or (args.check_goals and bool(missed))
    # The GIL is released while decoding: files read on threads overlap.
    jobs = paths * 4
    workers = min(4, os.cpu_count() or 1)
    with ThreadPoolExecutor(max_workers=workers) as pool:
        t_serial = min(timed(lambda: [adpcmdec.read(p) for p in jobs]) for _ in range(max(1, args.rounds // 4)))
        t_threads = min(timed(lambda: list(pool.map(adpcmdec.read, jobs))) for _ in range(max(1, args.rounds // 4)))
    print(f"threads         {len(jobs)} reads: serial {t_serial * 1e3:.1f} ms, {workers} threads "
          f"{t_threads * 1e3:.1f} ms ({t_serial / t_threads:.1f}x)")
    if tmp:
        tmp.cleanup()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
