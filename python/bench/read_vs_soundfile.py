#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""adpcmdec.read against soundfile.read (libsndfile) on 60-second streams.

Makes one stream per layout with sox (Microsoft and IMA ADPCM, mono and
stereo, 44.1 kHz, noise and a sweep, as bench/ does) into a cache folder,
then for each: checks that both decode the same samples over the length they
share (libsndfile pads ADPCM to whole blocks, so its length may exceed the
exact one), and times both reading the whole file from its path to int16, the
best of several runs. Prints one line per layout, then the time of reading
the files on threads against one after the other, and exits 1 when a layout
disagrees, or misses the goal with --check-goal.

    python3 python/bench/read_vs_soundfile.py [--seconds 60] [--repeat 7] [--dir DIR] [--goal 5] [--check-goal]

Needs the adpcmdec package, numpy, soundfile (python3-soundfile) and sox.
"""
import argparse
import importlib.metadata
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import adpcmdec

try:
    import soundfile
except ImportError:  # pragma: no cover - reported, not hidden
    sys.exit("needs soundfile: apt-get install python3-soundfile")

LAYOUTS = [("ms-mono", "ms-adpcm", 1), ("ms-stereo", "ms-adpcm", 2),
           ("ima-mono", "ima-adpcm", 1), ("ima-stereo", "ima-adpcm", 2)]


def make_stream(directory, name, encoding, channels, seconds):
    path = os.path.join(directory, f"{name}-{seconds}s.wav")
    if os.path.exists(path):
        return path
    sox = shutil.which("sox") or sys.exit("needs sox")
    src = path + ".src.wav"
    length = str(seconds)
    synth = (["synth", length, "sine", "100-3000", "pinknoise"] if channels == 2 else
             ["synth", length, "pinknoise", "synth", length, "sine", "mix", "300-2000"])
    subprocess.run([sox, "-q", "-n", "-r", "44100", "-c", str(channels), "-b", "16", src, *synth, "gain", "-8"],
                   check=True)
    subprocess.run([sox, "-q", src, "-e", encoding, path], check=True)
    os.remove(src)
    return path


def best_time(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--dir", help="where the streams are made and kept (default: a temporary folder)")
    ap.add_argument("--goal", type=float, default=5.0, help="the speed-up asked for on every layout")
    ap.add_argument("--check-goal", action="store_true", help="exit 1 when a layout misses the goal")
    args = ap.parse_args()

    tmp = None
    directory = args.dir
    if not directory:
        tmp = tempfile.TemporaryDirectory()
        directory = tmp.name
    os.makedirs(directory, exist_ok=True)

    print(f"adpcmdec {importlib.metadata.version('adpcmdec')} (decoder 0x{adpcmdec.decoder_version:08x}) vs soundfile "
          f"{soundfile.__version__} (libsndfile {soundfile.__libsndfile_version__}), "
          f"{args.seconds} s streams, best of {args.repeat}")
    failed = False
    paths = []
    for name, encoding, channels in LAYOUTS:
        path = make_stream(directory, name, encoding, channels, args.seconds)
        paths.append(path)
        ours, rate = adpcmdec.read(path)
        theirs, their_rate = soundfile.read(path, dtype="int16")
        common = min(len(ours), len(theirs))
        agree = rate == their_rate and np.array_equal(ours[:common], theirs[:common])
        t_ours = best_time(lambda: adpcmdec.read(path), args.repeat)
        t_theirs = best_time(lambda: soundfile.read(path, dtype="int16"), args.repeat)
        ratio = t_theirs / t_ours
        msamples = len(ours) * channels / t_ours / 1e6
        verdict = "ok" if ratio >= args.goal else f"below the {args.goal:g}x goal"
        print(f"{name:10s} adpcmdec {t_ours * 1e3:7.2f} ms ({msamples:6.0f} Msamples/s)  "
              f"soundfile {t_theirs * 1e3:7.2f} ms  ratio {ratio:5.1f}x {verdict}  "
              f"frames {len(ours)} vs {len(theirs)}  "
              f"{'samples agree' if agree else 'SAMPLES DIFFER'} over {common} frames")
        failed |= not agree or (args.check_goal and ratio < args.goal)
    # The GIL is released while decoding: files read on threads overlap.
    jobs = paths * 4
    workers = min(4, os.cpu_count() or 1)
    with ThreadPoolExecutor(max_workers=workers) as pool:
        t_serial = best_time(lambda: [adpcmdec.read(p) for p in jobs], max(1, args.repeat // 2))
        t_threads = best_time(lambda: list(pool.map(adpcmdec.read, jobs)), max(1, args.repeat // 2))
    print(f"threads    {len(jobs)} reads: serial {t_serial * 1e3:.1f} ms, {workers} threads {t_threads * 1e3:.1f} ms "
          f"({t_serial / t_threads:.1f}x)")
    if tmp:
        tmp.cleanup()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
