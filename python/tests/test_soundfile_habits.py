# SPDX-License-Identifier: MIT
"""soundfile's functions, arguments and results, compared with soundfile
itself (libsndfile) on files whose length both give alike: sox's output with
a whole number of blocks (libsndfile ignores the fact chunk and returns whole
blocks, so on other files only the shared frames compare)."""
import importlib.metadata
import io
import os
import re
import subprocess
from pathlib import Path

import numpy as np
import pytest

import adpcmdec
from conftest import ALL_FILES, ROOT, _tool
from test_read import Unseekable

sf = pytest.importorskip("soundfile", reason="python3-soundfile is not installed")

DTYPES = ["int16", "int32", "float32", "float64"]


@pytest.fixture(scope="module", params=[("ms-adpcm", 2, "0.5"), ("ima-adpcm", 1, "0.505")],
                ids=["ms_stereo", "ima_mono"])
def whole_blocks(request, tmp_path_factory):
    """An 8 kHz file of exactly eight blocks (sox's blocks hold 500 and 505 frames at that rate)."""
    encoding, channels, seconds = request.param
    d = tmp_path_factory.mktemp("whole")
    pcm, out = d / "pcm.wav", d / "adpcm.wav"
    synth = ["sine", "60-3000"] + (["square", "313"] if channels == 2 else [])
    subprocess.run([_tool("sox"), "-D", "-n", "-r", "8000", "-c", str(channels), "-b", "16", str(pcm), "synth", seconds,
                    *synth, "vol", "0.8"], check=True)
    subprocess.run([_tool("sox"), "-D", str(pcm), "-e", encoding, str(out)], check=True)
    assert adpcmdec.info(out).frames == sf.info(str(out)).frames == 8 * adpcmdec.info(out).frames_per_block
    return out


def same(ours, theirs, what):
    assert ours.dtype == theirs.dtype and ours.shape == theirs.shape, (what, ours.dtype, ours.shape, theirs.shape)
    np.testing.assert_array_equal(ours, theirs, err_msg=str(what))


READ_CASES = [
    {}, {"frames": 10}, {"frames": 0}, {"frames": 10**6}, {"start": 5}, {"start": -7}, {"stop": -3},
    {"start": 3, "stop": 1003}, {"start": -100, "stop": -50}, {"start": 5, "stop": 3}, {"start": 10**9},
    {"start": -10**9, "frames": 4}, {"start": 1000, "frames": -1}, {"start": -20, "frames": 50, "fill_value": 3},
    {"frames": 5, "always_2d": True}, {"start": 7, "stop": -7, "always_2d": True},
]


@pytest.mark.parametrize("dtype", DTYPES)
def test_read_gives_what_soundfile_gives(whole_blocks, dtype):
    path = str(whole_blocks)
    for case in READ_CASES:
        ours, rate = adpcmdec.read(path, dtype=dtype, **case)
        theirs, their_rate = sf.read(path, dtype=dtype, **case)
        same(ours, theirs, case)
        assert rate == their_rate
    with pytest.raises(TypeError):
        sf.read(path, frames=5, stop=10)
    with pytest.raises(TypeError):
        adpcmdec.read(path, frames=5, stop=10)


def test_dtypes_scale_as_libsndfile_does(wav_file):
    pcm, _ = adpcmdec.read(wav_file("ms_stereo_sox"))
    assert pcm.min() < -20000 and pcm.max() > 20000   # the scaling is seen over the whole range
    wide = pcm.astype(np.int64)
    expected = {
        "int32": (wide << 16).astype(np.int32),
        "float32": (wide / 32768.0).astype(np.float32),
        "float64": wide / 32768.0,
    }
    for dtype, want in expected.items():
        for spelling in (dtype, np.dtype(dtype), np.dtype(dtype).type):
            got, _ = adpcmdec.read(wav_file("ms_stereo_sox"), dtype=spelling)
            same(got, want, spelling)


def test_read_into_out_as_soundfile_does(whole_blocks):
    path = str(whole_blocks)
    channels = sf.info(path).channels
    total = sf.info(path).frames
    for dtype in DTYPES:
        for frames_in_out, start, fill in [(10, 0, None), (total + 50, 0, None), (total + 50, 0, 9), (100, -30, None),
                                           (100, -30, 2)]:
            shapes = [(frames_in_out, channels)] + ([(frames_in_out,)] if channels == 1 else [])
            for shape in shapes:
                ours_out = np.full(shape, 1, dtype=dtype)
                theirs_out = ours_out.copy()
                ours, _ = adpcmdec.read(path, start=start, fill_value=fill, out=ours_out)
                theirs, _ = sf.read(path, start=start, fill_value=fill, out=theirs_out)
                what = (dtype, shape, start, fill)
                same(ours, theirs, what)
                same(ours_out, theirs_out, what)
                assert (ours is ours_out) == (theirs is theirs_out), what
                assert np.shares_memory(ours, ours_out), what


BAD_OUT = [
    (lambda ch: [0] * 10, TypeError, "numpy array"),
    (lambda ch: np.zeros((10, ch + 1), np.int16), ValueError, "shape"),
    (lambda ch: np.zeros((10, ch, 1), np.int16), ValueError, "shape"),
    (lambda ch: np.zeros((10, ch), np.uint8), ValueError, "dtype"),
    (lambda ch: np.zeros((20, ch), np.int16)[::2], ValueError, "contiguous"),
    (lambda ch: np.frombuffer(bytes(40 * ch), np.int16).reshape(20, ch), ValueError, "read-only"),
]


@pytest.mark.parametrize("make,error,text", BAD_OUT)
def test_bad_out_arrays(make, error, text, whole_blocks):
    with adpcmdec.open(whole_blocks) as r:
        with pytest.raises(error, match=text):
            r.read(out=make(r.channels))
        assert r.tell() == 0


BLOCK_CASES = [
    {"blocksize": 1000}, {"blocksize": 1000, "overlap": 100}, {"blocksize": 777, "frames": 1500},
    {"blocksize": 777, "overlap": 300, "start": 100, "stop": -100}, {"blocksize": 600, "fill_value": 0},
    {"blocksize": 640, "overlap": 20, "frames": 3000, "start": 1500, "fill_value": 5}, {"blocksize": 500, "start": -1250},
    {"blocksize": 5, "frames": 12, "always_2d": True},
]


@pytest.mark.parametrize("dtype", ["int16", "float32"])
def test_blocks_give_what_soundfile_gives(whole_blocks, dtype):
    path = str(whole_blocks)
    channels = sf.info(path).channels
    for case in BLOCK_CASES:
        ours = list(adpcmdec.blocks(path, dtype=dtype, **case))
        theirs = list(sf.blocks(path, dtype=dtype, **case))
        assert len(ours) == len(theirs), case
        for a, b in zip(ours, theirs):
            same(a, b, case)
        # The same through an array of the block size: each block is that array.
        size = case["blocksize"]
        kw = {k: v for k, v in case.items() if k not in ("blocksize", "always_2d")}
        ours_out = np.zeros((size, channels), dtype)
        theirs_out = ours_out.copy()
        ours = [(b is ours_out, b.copy()) for b in adpcmdec.blocks(path, out=ours_out, **kw)]
        theirs = [(b is theirs_out, b.copy()) for b in sf.blocks(path, out=theirs_out, **kw)]
        assert [s for s, _ in ours] == [s for s, _ in theirs], case
        for (_, a), (_, b) in zip(ours, theirs):
            same(a, b, case)


def test_blocks_keep_their_own_overlap_when_the_caller_changes_a_block(whole_blocks):
    expected = list(sf.blocks(str(whole_blocks), blocksize=700, overlap=200, dtype="int16"))
    got = []
    for block in adpcmdec.blocks(whole_blocks, blocksize=700, overlap=200):
        got.append(block.copy())
        block[:] = 0
    assert len(got) == len(expected)
    for a, b in zip(got, expected):
        same(a, b, "overlap")


def test_blocks_arguments(whole_blocks):
    with adpcmdec.open(whole_blocks) as r:
        for kwargs, error in [({"blocksize": 0}, ValueError), ({"blocksize": 10, "overlap": 10}, ValueError),
                              ({"blocksize": 10, "overlap": -1}, ValueError), ({"blocksize": 2.5}, TypeError),
                              ({"blocksize": 10, "out": np.zeros((10, r.channels), np.int16)}, TypeError)]:
            with pytest.raises(error):
                r.blocks(**kwargs)
        assert r.tell() == 0
        # Without blocksize or out: one compressed block's worth at a time.
        assert [len(b) for b in r.blocks()] == [r.info.frames_per_block] * 8


def test_reader_is_a_soundfile(whole_blocks):
    path = str(whole_blocks)
    with adpcmdec.open(path) as ours, sf.SoundFile(path) as theirs:
        for attr in ("samplerate", "channels", "frames", "format", "subtype", "name"):
            assert getattr(ours, attr) == getattr(theirs, attr), attr
        assert ours.seekable() and theirs.seekable()
        # dtype given each time: soundfile's default is float64, ours int16.
        steps = [("seek", (-10, adpcmdec.SEEK_END)), ("tell", ()), ("read", (3, "int16")),
                 ("seek", (5, adpcmdec.SEEK_CUR)), ("read", (-1, "int16")), ("seek", (100,)), ("read", (50, "float32")),
                 ("read", (7, "int32", True)), ("seek", (0,)), ("read", (10**6, "float64"))]
        for method, args in steps:
            a, b = getattr(ours, method)(*args), getattr(theirs, method)(*args)
            if isinstance(a, np.ndarray):
                same(a, b, (method, args))
            else:
                assert a == b, (method, args)
        ours.seek(1234)
        theirs.seek(1234)
        for a, b in zip(ours.blocks(300, overlap=30, frames=1000, dtype="float64"),
                        theirs.blocks(300, overlap=30, frames=1000, dtype="float64")):
            same(a, b, "Reader.blocks")
    assert ours.closed and theirs.closed


@pytest.mark.parametrize("name", [n for n in ALL_FILES if not n.endswith("rf64")])
def test_info_matches_soundfile_info(name, wav_file):
    # libsndfile does not read ADPCM in RF64. Its frame count is whole blocks.
    path = wav_file(name)
    ours, theirs = adpcmdec.info(path), sf.info(str(path))
    for attr in ("samplerate", "channels", "format", "subtype"):
        assert getattr(ours, attr) == getattr(theirs, attr), attr
    assert ours.frames <= theirs.frames < ours.frames + ours.frames_per_block
    assert ours.duration == ours.frames / ours.samplerate and ours.sample_rate == ours.samplerate


class PathLike:
    """An os.PathLike that is not a pathlib path."""

    def __init__(self, path):
        self._path = path

    def __fspath__(self):
        return self._path


def test_path_like_everywhere(wav_file):
    path = wav_file("ima_stereo_sox")
    expected, _ = adpcmdec.read(path)
    for src in (PathLike(str(path)), PathLike(os.fsencode(path)), Path(path), str(path)):
        np.testing.assert_array_equal(adpcmdec.read(src)[0], expected)
        np.testing.assert_array_equal(np.concatenate(list(adpcmdec.blocks(src, 1000))), expected)
        assert adpcmdec.info(src).frames == len(expected)
        with adpcmdec.open(src) as r:
            assert r.name == os.fspath(src)
            np.testing.assert_array_equal(r.read(), expected)
    with pytest.raises(FileNotFoundError, match="missing"):
        adpcmdec.read(PathLike(str(path.parent / "missing.wav")))


def test_version_is_the_librarys():
    cmake = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    project = re.search(r"project\(\s*adpcmdec_vorn\s+VERSION\s+([0-9.]+)", cmake).group(1)
    assert adpcmdec.__version__ == importlib.metadata.version("adpcmdec") == project


def test_names_of_today_keep_working(wav_file):
    path = wav_file("ms_mono_sox")
    pcm, rate = adpcmdec.read(path, start=100, frames=None)
    full, _ = adpcmdec.read(path)
    np.testing.assert_array_equal(pcm, full[100:])
    assert adpcmdec.info(path).sample_rate == rate
    with adpcmdec.open(io.BytesIO(path.read_bytes())) as r:
        assert r.info.frames == len(full) and r.name is None
        np.testing.assert_array_equal(np.concatenate(list(r)), full)
    with adpcmdec.open(Unseekable(path.read_bytes())) as r:
        assert not r.seekable()
