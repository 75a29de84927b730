# SPDX-License-Identifier: MIT
"""adpcmdec.open: seeking, partial reads, iteration, and threads."""
import io
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import adpcmdec
from conftest import ALL_FILES
from test_read import ReadOnly, Unseekable

LAYOUTS = ["ima_mono_sox", "ima_stereo_sox", "ms_mono_ffmpeg_256", "ms_stereo_ffmpeg_1024"]


@pytest.mark.parametrize("name", LAYOUTS)
def test_seek_then_read_equals_slices(name, wav_file):
    path = wav_file(name)
    full, _ = adpcmdec.read(path)
    total = len(full)
    with adpcmdec.open(path) as r:
        fpb = r.info.frames_per_block
        targets = [0, 1, fpb - 1, fpb, fpb + 1, 3 * fpb + 7, total - 1, total, 5, 0]   # backward too
        for at in targets:
            for n in (1, 7, fpb + 3):
                assert r.seek(at) == at
                assert r.tell() == at
                np.testing.assert_array_equal(r.read(n), full[at:at + n], err_msg=f"at {at} n {n}")
                assert r.tell() == min(at + n, total)
        assert r.seek(-3, adpcmdec.SEEK_END) == total - 3
        np.testing.assert_array_equal(r.read(), full[-3:])
        r.seek(fpb)
        assert r.seek(2, adpcmdec.SEEK_CUR) == fpb + 2
        np.testing.assert_array_equal(r.read(4), full[fpb + 2:fpb + 6])
        for beyond in (total + 1, 2**64, 10**30):
            with pytest.raises(adpcmdec.Error):
                r.seek(beyond)
        np.testing.assert_array_equal(r.read(2), full[fpb + 6:fpb + 8])   # a failed seek moves nothing
        np.testing.assert_array_equal(r.read(), full[fpb + 8:])           # and leaves no error behind
        with pytest.raises(ValueError, match="before the start"):
            r.seek(-1)
        with pytest.raises(ValueError, match="whence"):
            r.seek(0, 7)


@pytest.mark.parametrize("make", [Unseekable, ReadOnly])
def test_forward_seeks_without_seek_support(make, wav_file):
    data = wav_file("ms_stereo_sox").read_bytes()
    full, _ = adpcmdec.read(data)
    with adpcmdec.open(make(data)) as r:
        fpb = r.info.frames_per_block
        for at in (3, fpb - 1, 4 * fpb + 1):
            r.seek(at)
            np.testing.assert_array_equal(r.read(5), full[at:at + 5])
        with pytest.raises(adpcmdec.Error, match="backward"):
            r.seek(1)


@pytest.mark.parametrize("name", LAYOUTS)
def test_random_reads_and_blocks_equal_one_read(name, wav_file):
    path = wav_file(name)
    full, _ = adpcmdec.read(path)
    rng = np.random.default_rng(7)
    with adpcmdec.open(path.read_bytes()) as r:
        pieces = []
        while True:
            piece = r.read(int(rng.choice([1, 2, 7, 100, 4096])))
            if len(piece) == 0:
                break
            pieces.append(piece)
    np.testing.assert_array_equal(np.concatenate(pieces), full)
    with adpcmdec.open(path) as r:
        fpb = r.info.frames_per_block
        blocks = list(r)
    assert all(len(b) == fpb for b in blocks[:-1]) and 0 < len(blocks[-1]) <= fpb
    np.testing.assert_array_equal(np.concatenate(blocks), full)
    with adpcmdec.open(path) as r:
        r.seek(10)
        pieces = list(r.blocks(1000, always_2d=True))
    assert all(p.ndim == 2 for p in pieces)
    np.testing.assert_array_equal(np.concatenate(pieces).reshape(full[10:].shape), full[10:])


def test_reader_lifecycle(wav_file):
    r = adpcmdec.open(wav_file("speech-ima.wav"))
    assert "ima" in repr(r) and not r.closed
    r.close()
    r.close()
    assert r.closed and "closed" in repr(r)
    for call in (lambda: r.read(1), lambda: r.seek(0), r.tell, lambda: r.info):
        with pytest.raises(ValueError, match="closed"):
            call()
    with adpcmdec.open(wav_file("speech-ima.wav")) as r:
        with pytest.raises(ValueError, match="positive"):
            next(r.blocks(0))
    assert r.closed


def test_threads_give_the_serial_result(wav_file):
    paths = [wav_file(n) for n in ALL_FILES]
    serial = [adpcmdec.read(p)[0] for p in paths]
    datas = [p.read_bytes() for p in paths]
    jobs = []
    for _ in range(3):
        for i in range(len(paths)):
            jobs += [(i, paths[i]), (i, datas[i]), (i, io.BytesIO(datas[i])), (i, Unseekable(datas[i]))]
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda job: (job[0], adpcmdec.read(job[1])[0]), jobs))
    for i, pcm in results:
        np.testing.assert_array_equal(pcm, serial[i])


def test_one_reader_shared_by_threads_stays_consistent(wav_file):
    path = wav_file("ima_stereo_sox")     # no run of equal frames, unlike ffmpeg's padded tail
    full, _ = adpcmdec.read(path)
    with adpcmdec.open(path) as r:
        with ThreadPoolExecutor(max_workers=4) as pool:
            pieces = list(pool.map(lambda _: r.read(333), range(len(full) // 333 + 2)))
    # Reads are serialised: each is one whole slice from a multiple of 333 on.
    starts = set()
    for p in pieces:
        if len(p):
            match = [k for k in range(0, len(full), 333) if np.array_equal(full[k:k + len(p)], p)]
            assert match, "a read returned frames that are no slice of the file"
            starts.add(match[0])
    assert starts == set(range(0, len(full), 333))
    assert sum(len(p) for p in pieces) == len(full)


def test_decoders_in_threads(wav_file):
    from conftest import wave_parts
    parts = [wave_parts(wav_file(n).read_bytes()) for n in LAYOUTS]
    serial = [adpcmdec.Decoder(*p[:5]).decode(p[5]) for p in parts]

    def run(i):
        dec = adpcmdec.Decoder(*parts[i][:5])
        body = parts[i][5]
        return i, np.concatenate([dec.decode(body[k:k + 999]) for k in range(0, len(body), 999)])
    with ThreadPoolExecutor(max_workers=8) as pool:
        for i, pcm in pool.map(run, list(range(len(parts))) * 4):
            np.testing.assert_array_equal(pcm, serial[i])
