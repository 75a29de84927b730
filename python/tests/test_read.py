# SPDX-License-Identifier: MIT
"""adpcmdec.read, info and open on files from sox, ffmpeg and the bundled
samples, against the command-line decoder's --raw output."""
import io
import os
import warnings

import numpy as np
import pytest

import adpcmdec
from conftest import ALL_FILES, STREAMS, UNDER_ASAN


class ReadOnly:
    """A file object with read() and nothing else: cannot seek, no readinto."""

    def __init__(self, data):
        self._f = io.BytesIO(data)

    def read(self, n=-1):
        return self._f.read(n)


class Unseekable(io.RawIOBase):
    """A pipe-like raw file: readinto, but seekable() is False."""

    def __init__(self, data):
        self._f = io.BytesIO(data)

    def readable(self):
        return True

    def readinto(self, b):
        return self._f.readinto(b)


SOURCES = {
    "path": lambda path: path,
    "str": lambda path: str(path),
    "bytes": lambda path: path.read_bytes(),
    "bytearray": lambda path: bytearray(path.read_bytes()),
    "memoryview": lambda path: memoryview(path.read_bytes()),
    "file": lambda path: io.BytesIO(path.read_bytes()),
    "unseekable": lambda path: Unseekable(path.read_bytes()),
    "read_only": lambda path: ReadOnly(path.read_bytes()),
}


def channels_of(name):
    return STREAMS[name][1] if name in STREAMS else (2 if "stereo" in name else 1)


@pytest.mark.parametrize("name", ALL_FILES)
def test_read_equals_the_tool(name, wav_file, cli_raw):
    path = wav_file(name)
    channels = channels_of(name)
    expected = cli_raw(path, channels)
    for kind, make in SOURCES.items():
        with warnings.catch_warnings():
            warnings.simplefilter("error")          # none of these files is damaged
            pcm, rate = adpcmdec.read(make(path))
        assert pcm.dtype == np.int16, kind
        assert pcm.shape == ((len(expected),) if channels == 1 else expected.shape), kind
        np.testing.assert_array_equal(pcm.reshape(-1, channels), expected, err_msg=kind)
        assert rate == (11025 if name.startswith("speech") else 22050)


@pytest.mark.parametrize("name", ALL_FILES)
def test_info_matches_the_decode(name, wav_file, cli_raw):
    path = wav_file(name)
    channels = channels_of(name)
    i = adpcmdec.info(path)
    assert i.subtype == ("IMA_ADPCM" if "ima" in name else "MS_ADPCM")
    assert i.format == ("RF64" if name.endswith("rf64") else "WAV")
    assert i.channels == channels
    assert i.frames == len(cli_raw(path, channels))
    assert i.duration == pytest.approx(i.frames / i.sample_rate)
    assert i.frames_per_block > 0 and i.block_align > 0
    assert ("size_unknown" in i.warnings) == name.endswith("piped")
    assert "cut_short" not in i.warnings
    # Through a pipe the length is known only once read (the header's claim
    # may be more than the pipe holds).
    for src in (Unseekable(path.read_bytes()), ReadOnly(path.read_bytes())):
        assert adpcmdec.info(src).frames is None
    with adpcmdec.open(Unseekable(path.read_bytes())) as r:
        assert r.frames is None and r.info.duration is None and not r.seekable()
        r.read()
        assert r.frames == i.frames and r.info == i


def test_shapes_and_always_2d(wav_file):
    mono, stereo = wav_file("ima_mono_sox"), wav_file("ms_stereo_sox")
    m, _ = adpcmdec.read(mono)
    m2, _ = adpcmdec.read(mono, always_2d=True)
    s, _ = adpcmdec.read(stereo)
    s2, _ = adpcmdec.read(stereo, always_2d=True)
    assert m.ndim == 1 and m2.shape == (len(m), 1)
    np.testing.assert_array_equal(m2[:, 0], m)
    assert s.shape[1] == 2 and s2.shape == s.shape
    with adpcmdec.open(mono) as r:
        assert r.read(10).shape == (10,)
        assert r.read(10, always_2d=True).shape == (10, 1)
    assert m.flags.c_contiguous and m.flags.writeable


@pytest.mark.parametrize("name", ["ima_mono_sox", "ima_stereo_ffmpeg_2048", "ms_mono_ffmpeg_256", "ms_stereo_sox"])
def test_start_and_frames_bounds(name, wav_file):
    path = wav_file(name)
    full, _ = adpcmdec.read(path)
    total = len(full)
    fpb = adpcmdec.info(path).frames_per_block
    cases = [
        (0, None, full), (1, None, full[1:]), (fpb - 1, 3, full[fpb - 1:fpb + 2]), (fpb, fpb + 1, full[fpb:2 * fpb + 1]),
        (total - 1, None, full[-1:]), (total, None, full[:0]), (total + 5, None, full[:0]), (10**15, 4, full[:0]),
        (-10, None, full[-10:]), (-total, 5, full[:5]), (0, 0, full[:0]), (3, -1, full[3:]), (3, 10**12, full[3:]),
        (7, 10**30, full[7:]), (10**30, None, full[:0]), (-10**9, 3, full[:3]), (-10**30, None, full),
    ]
    data = path.read_bytes()
    for start, frames, expected in cases:
        for src in (path, data, Unseekable(data)):
            pcm, _ = adpcmdec.read(src, start=start, frames=frames)
            np.testing.assert_array_equal(pcm, expected, err_msg=f"start={start} frames={frames} {type(src)}")


BAD_ARGUMENTS = [
    (dict(start="1"), TypeError, "start"),
    (dict(start=1.5), TypeError, "start"),
    (dict(frames=2.0), TypeError, "frames"),
    (dict(frames="all"), TypeError, "frames"),
    (dict(stop=2.5), TypeError, "stop"),
    (dict(frames=5, stop=10), TypeError, "frames or stop"),
    (dict(dtype="uint8"), ValueError, "dtype"),
    (dict(dtype=None), ValueError, "dtype"),
]


@pytest.mark.parametrize("kwargs,error,text", BAD_ARGUMENTS)
def test_bad_arguments(kwargs, error, text, wav_file):
    with pytest.raises(error, match=text):
        adpcmdec.read(wav_file("ima_mono_sox"), **kwargs)


def _pcm_wave():
    body = np.arange(100, dtype="<i2").tobytes()
    fmt = (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + (8000).to_bytes(4, "little") + \
        (16000).to_bytes(4, "little") + (2).to_bytes(2, "little") + (16).to_bytes(2, "little")
    chunks = b"fmt " + len(fmt).to_bytes(4, "little") + fmt + b"data" + len(body).to_bytes(4, "little") + body
    return b"RIFF" + (4 + len(chunks)).to_bytes(4, "little") + b"WAVE" + chunks


BAD_SOURCES = [
    ("int", lambda tmp: 42, TypeError, "path"),
    ("none", lambda tmp: None, TypeError, "path"),
    ("missing", lambda tmp: tmp / "missing.wav", FileNotFoundError, "missing.wav"),
    ("directory", lambda tmp: tmp, IsADirectoryError, ""),
    ("text file", lambda tmp: io.StringIO("RIFF"), TypeError, "binary"),
    ("empty", lambda tmp: b"", adpcmdec.Error, ""),
    ("not wave", lambda tmp: b"hello, world" * 10, adpcmdec.Error, ""),
    ("pcm", lambda tmp: _pcm_wave(), adpcmdec.Error, "PCM"),
]


@pytest.mark.parametrize("name,make,error,text", BAD_SOURCES, ids=[c[0] for c in BAD_SOURCES])
def test_bad_sources(name, make, error, text, tmp_path):
    src = make(tmp_path)
    with pytest.raises(error, match=text):
        adpcmdec.read(src)
    with pytest.raises(error, match=text):
        adpcmdec.info(src)


def test_error_carries_the_library_code():
    with pytest.raises(adpcmdec.Error) as caught:
        adpcmdec.read(_pcm_wave())
    assert isinstance(caught.value, ValueError)
    assert caught.value.code == 14
    assert "unsupported format PCM (0x0001)" in str(caught.value)


def test_file_object_errors_come_through():
    class Failing(io.RawIOBase):
        def readable(self):
            return True

        def readinto(self, b):
            raise OSError(5, "device gone")
    with pytest.raises(OSError, match="device gone"):
        adpcmdec.read(Failing())

    class Lying:
        def read(self, n):
            return b"x" * (n + 1)
    with pytest.raises(ValueError, match="more bytes"):
        adpcmdec.read(Lying())


def test_file_object_is_read_from_its_position_and_left_open(wav_file):
    data = wav_file("ms_mono_sox").read_bytes()
    expected, _ = adpcmdec.read(data)
    f = io.BytesIO(b"junk" * 25 + data)
    f.seek(100)
    pcm, _ = adpcmdec.read(f)
    np.testing.assert_array_equal(pcm, expected)
    assert not f.closed
    with open(wav_file("ms_mono_sox"), "rb") as real:
        np.testing.assert_array_equal(adpcmdec.read(real)[0], expected)


def test_memory_is_read_in_place(wav_file):
    data = bytearray(wav_file("ima_stereo_sox").read_bytes())
    r = adpcmdec.open(data)
    # The reader holds the buffer: it cannot be resized under it.
    with pytest.raises(BufferError):
        data.extend(b"more")
    r.read(100)
    r.close()
    data.extend(b"more")
    with pytest.raises(ValueError, match="closed"):
        r.read(1)


def test_cut_short_file_gives_its_frames_and_a_warning(wav_file):
    data = wav_file("ima_stereo_sox").read_bytes()
    full, _ = adpcmdec.read(data)
    cut = data[:len(data) * 2 // 3 + 5]
    for src in (cut, io.BytesIO(cut), Unseekable(cut)):
        with pytest.warns(adpcmdec.CutShortWarning):
            pcm, _ = adpcmdec.read(src)
        assert 0 < len(pcm) < len(full)
        np.testing.assert_array_equal(pcm, full[:len(pcm)])
    i = adpcmdec.info(cut)
    assert "cut_short" in i.warnings and i.frames == len(pcm)


def test_no_descriptors_leak(wav_file, tmp_path):
    bad = tmp_path / "bad.wav"
    bad.write_bytes(b"RIFF\x04\x00\x00\x00WAVX")
    good = wav_file("ms_stereo_sox")
    fd_dir = "/proc/self/fd"
    if not os.path.isdir(fd_dir):
        pytest.skip("needs /proc/self/fd")
    before = len(os.listdir(fd_dir))
    for _ in range(200):
        with pytest.raises(adpcmdec.Error):
            adpcmdec.read(bad)
        adpcmdec.read(good, frames=10)
        adpcmdec.open(good)          # dropped without close()
    assert len(os.listdir(fd_dir)) <= before + 1


def test_no_memory_leaks(wav_file):
    # Output arrays, held buffers, readers and errors are all released: a
    # thousand rounds of each would otherwise add hundreds of megabytes.
    import resource
    if UNDER_ASAN:
        pytest.skip("AddressSanitizer keeps freed memory in quarantine")
    data = wav_file("ms_stereo_sox").read_bytes()
    bad = data[:40] + b"\xff" * 200

    def rounds(n):
        for _ in range(n):
            pcm, _ = adpcmdec.read(data)
            with adpcmdec.open(io.BytesIO(data)) as r:
                r.seek(1000)
                r.read(5000)
            adpcmdec.Decoder(2, 2, 22050, 1024).decode(data[100:60000])
            try:
                adpcmdec.read(bad)
            except adpcmdec.Error:
                pass
    rounds(50)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    rounds(1000)
    grown_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    output_bytes = adpcmdec.read(data)[0].nbytes
    assert output_bytes * 1000 > 100 * 1024 * 1024     # what a leak of the output alone would add
    assert grown_kib < 32 * 1024
