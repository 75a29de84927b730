# SPDX-License-Identifier: MIT
"""Input that cannot seek and is cut short, file objects that return the
wrong things, and Ctrl+C during long reads."""
import io
import os
import signal
import struct
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pytest

import adpcmdec
from conftest import wave_parts
from test_read import ReadOnly, Unseekable


def fifo_source(tmp_path, data):
    """A path to a FIFO that a thread fills with `data`: the package reads it
    with the operating system's read, as a pipe."""
    fifo = tmp_path / f"in{len(list(tmp_path.iterdir()))}.fifo"
    os.mkfifo(fifo)

    def write():
        try:
            with open(fifo, "wb") as f:
                f.write(data)
        except BrokenPipeError:
            pass  # the reader had what it wanted
    threading.Thread(target=write, daemon=True).start()
    return fifo


@pytest.fixture
def process_pipe():
    """process_pipe(path): the read end of a pipe from another process, as a file object."""
    procs = []

    def make(path):
        procs.append(subprocess.Popen(["cat", str(path)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL))
        return procs[-1].stdout
    yield make
    for proc in procs:
        proc.stdout.close()
        proc.wait()


@pytest.fixture
def cut_short(wav_file, tmp_path):
    """A file whose data chunk claims a third more than it holds, and the
    frames it holds."""
    data = wav_file("ima_stereo_sox").read_bytes()
    cut = data[:len(data) * 2 // 3 + 5]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", adpcmdec.CutShortWarning)
        frames, _ = adpcmdec.read(cut)
    path = tmp_path / "cut.wav"
    path.write_bytes(cut)
    assert len(frames) < adpcmdec.read(data)[0].shape[0]
    return path, frames


UNSEEKABLE = {
    "readinto": lambda path, tmp, pipe: Unseekable(path.read_bytes()),
    "read_only": lambda path, tmp, pipe: ReadOnly(path.read_bytes()),
    "fifo_path": lambda path, tmp, pipe: fifo_source(tmp, path.read_bytes()),
    "process_pipe": lambda path, tmp, pipe: pipe(path),
}


@pytest.mark.filterwarnings("ignore::adpcmdec.CutShortWarning")
@pytest.mark.parametrize("kind", sorted(UNSEEKABLE))
def test_positions_from_the_end_mean_the_real_end(kind, cut_short, tmp_path, process_pipe):
    path, full = cut_short
    total = len(full)

    def make(path, tmp):
        return UNSEEKABLE[kind](path, tmp, process_pipe)
    for kwargs, expected in [({"start": -1000}, full[-1000:]), ({"stop": -10}, full[:-10]),
                             ({"start": -1000, "stop": -500}, full[-1000:-500]), ({"start": 7, "stop": -7}, full[7:-7]),
                             ({"start": -10**9}, full), ({"start": -5, "frames": 3}, full[-5:-2])]:
        pcm, _ = adpcmdec.read(make(path, tmp_path), **kwargs)
        np.testing.assert_array_equal(pcm, expected, err_msg=str(kwargs))
    assert adpcmdec.info(make(path, tmp_path)).frames is None
    with adpcmdec.open(make(path, tmp_path)) as r:
        assert r.frames is None and r.info.duration is None and not r.seekable()
        np.testing.assert_array_equal(r.read(50), full[:50])
        assert r.seek(-100, adpcmdec.SEEK_END) == total - 100 == r.tell()
        assert r.frames == total and "cut_short" in r.info.warnings
        np.testing.assert_array_equal(r.read(40), full[-100:-60])
        with pytest.raises(adpcmdec.Error, match="backward"):
            r.seek(-200, adpcmdec.SEEK_END)
        assert r.tell() == total - 60              # a failed seek moves nothing
        np.testing.assert_array_equal(r.read(), full[-60:])
    with adpcmdec.open(make(path, tmp_path)) as r:
        with pytest.raises(ValueError, match="before the start"):
            r.seek(-total - 1, adpcmdec.SEEK_END)
        assert r.tell() == 0 and r.frames == total
        np.testing.assert_array_equal(r.read(), full)  # the frames read to find the end were kept


class Returns(io.RawIOBase):
    """A seekable file object whose tell, seek or readinto return what a test
    chooses."""

    def __init__(self, data, **returns):
        self._f = io.BytesIO(data)
        self._returns = returns

    def readable(self):
        return True

    def seekable(self):
        return self._returns.get("seekable", True)

    def tell(self):
        return self._returns.get("tell", self._f.tell())

    def seek(self, offset, whence=0):
        got = self._f.seek(offset, whence)
        return self._returns.get("seek", got)

    def readinto(self, b):
        got = self._f.readinto(b)
        fake = self._returns.get("readinto")
        return fake(got) if callable(fake) else got if fake is None else fake


class ReadReturns:
    def __init__(self, value):
        self.value = value

    def read(self, n):
        return self.value


WRONG_RETURNS = [
    ("tell str", dict(tell="0"), TypeError, r"tell\(\) returned str"),
    ("tell float", dict(tell=1.5), TypeError, r"tell\(\) returned float"),
    ("tell negative", dict(tell=-1), ValueError, r"tell\(\) returned -1"),
    ("tell bool", dict(tell=False), TypeError, r"tell\(\) returned bool"),
    ("seek str", dict(seek="end"), TypeError, r"seek\(\) returned str"),
    ("seek negative", dict(seek=-5), ValueError, r"seek\(\) returned -5"),
    ("readinto str", dict(readinto="3"), TypeError, r"readinto\(\) returned str"),
    ("readinto float", dict(readinto=2.0), TypeError, r"readinto\(\) returned float"),
    ("readinto negative", dict(readinto=-1), ValueError, r"readinto\(\) returned -1"),
    ("readinto too many", dict(readinto=lambda got: got + 1), ValueError, r"readinto\(\) returned \d+, more"),
    ("readinto huge", dict(readinto=2**70), ValueError, r"readinto\(\) returned"),
]


@pytest.mark.parametrize("name,returns,error,text", WRONG_RETURNS, ids=[c[0] for c in WRONG_RETURNS])
def test_file_objects_returning_the_wrong_type(name, returns, error, text, wav_file):
    data = wav_file("ms_mono_sox").read_bytes()
    for call in (adpcmdec.read, adpcmdec.info, adpcmdec.open):
        with pytest.raises(error, match=text):
            call(Returns(data, **returns))


def test_file_objects_returning_odd_but_usable_things(wav_file):
    data = wav_file("ms_mono_sox").read_bytes()
    expected, _ = adpcmdec.read(data)
    # seek() returning None (some file-likes do): the end comes from tell();
    # seekable() returning any true or false object.
    for returns in (dict(seek=None), dict(seekable=1), dict(seekable=0), dict(seekable=[])):
        np.testing.assert_array_equal(adpcmdec.read(Returns(data, **returns))[0], expected, err_msg=str(returns))
    assert adpcmdec.open(Returns(data, seekable=[])).seekable() is False
    for value, error, text in [(5, TypeError, r"read\(\) returned int"), (None, ValueError, "non-blocking"),
                               ("RIFF", TypeError, "binary mode")]:
        with pytest.raises(error, match=text):
            adpcmdec.read(ReadReturns(value))


class FailsOnce(io.RawIOBase):
    """Serves `data`, raising `error` once after `after` bytes."""

    def __init__(self, data, after, error):
        self._f = io.BytesIO(data)
        self._after = after
        self._error = error

    def readable(self):
        return True

    def readinto(self, b):
        if self._error is not None and self._f.tell() >= self._after:
            error, self._error = self._error, None
            raise error
        return self._f.readinto(b)


@pytest.mark.parametrize("error", [KeyboardInterrupt(), OSError(5, "device gone")], ids=["interrupt", "oserror"])
def test_a_read_that_raises_loses_no_frames(error, wav_file):
    data = wav_file("ima_mono_sox").read_bytes()
    full, _ = adpcmdec.read(data)
    for dtype in ("int16", "float32"):
        with adpcmdec.open(FailsOnce(data, len(data) // 2, error)) as r:
            first = r.read(100, dtype=dtype)
            with pytest.raises(type(error)):
                r.read(dtype=dtype)
            assert r.tell() == 100                      # the frames returned, not the frames decoded
            rest = r.read(dtype=dtype)
        whole = np.concatenate((first, rest))
        expected = full if dtype == "int16" else full / np.float32(32768)
        np.testing.assert_array_equal(whole, expected.astype(dtype))


@pytest.fixture(autouse=True)
def ctrl_c_raises():
    """Python's own SIGINT handler, as an interactive session has it. A
    process that a non-interactive shell starts in the background (a CI job,
    `cmd &` in a script) inherits SIGINT ignored, and Python then installs no
    handler, so Ctrl+C would not raise KeyboardInterrupt at all."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


def interrupt_main_after(seconds):
    """Sends SIGINT to the main thread after `seconds`; returns the moment
    holder (a list that gets the time it was sent)."""
    sent = []

    def fire():
        time.sleep(seconds)
        sent.append(time.monotonic())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
    threading.Thread(target=fire, daemon=True).start()
    return sent


# Ctrl+C must stop a read within about a tenth of a second; a busy machine
# may take the rest of this margin to schedule the threads.
INTERRUPT_LATENCY = 0.2


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="signals go to the main thread")
def test_ctrl_c_stops_a_read_waiting_on_a_pipe(wav_file, tmp_path):
    data = wav_file("ms_stereo_sox").read_bytes()
    full, _ = adpcmdec.read(data)
    fifo = tmp_path / "stalls.fifo"
    os.mkfifo(fifo)
    go_on = threading.Event()

    def write():
        with open(fifo, "wb") as f:
            f.write(data[:len(data) // 3])
            f.flush()
            go_on.wait(10)
            f.write(data[len(data) // 3:])
    threading.Thread(target=write, daemon=True).start()
    with adpcmdec.open(fifo) as r:
        first = r.read(10)
        sent = interrupt_main_after(0.2)
        with pytest.raises(KeyboardInterrupt):
            r.read()
        assert time.monotonic() - sent[0] < INTERRUPT_LATENCY
        assert r.tell() == 10
        go_on.set()
        np.testing.assert_array_equal(np.concatenate((first, r.read())), full)


ENDLESS_WRITER = r"""
import sys
header, block = sys.stdin.buffer.read(int(sys.argv[1])), sys.stdin.buffer.read()
with open(sys.argv[2], "wb") as out:
    out.write(header)
    chunk = block * (65536 // len(block) + 1)
    try:
        while True:
            out.write(chunk)
    except (BrokenPipeError, OSError):
        pass
"""


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="signals go to the main thread")
@pytest.mark.parametrize("as_file_object", [False, True], ids=["path", "file_object"])
def test_ctrl_c_stops_a_long_read_and_tell_is_what_was_handed_out(as_file_object, wav_file, tmp_path):
    # An endless stream (data size 0: "to the end") of one block over and
    # over, read to its end to find a position from the end: decoding never
    # stops by itself and keeps only a few frames, so only Ctrl+C ends it.
    tag, channels, rate, align, extra, body = wave_parts(wav_file("ima_stereo_sox").read_bytes())
    block = body[:align]
    fmt = struct.pack("<HHIIHHH", tag, channels, rate, rate * align // 1000, align, 4, len(extra)) + extra
    header = (b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt +
              b"data" + struct.pack("<I", 0xFFFFFFFF))
    pattern = adpcmdec.Decoder(tag, channels, rate, align, extra).decode(block)
    fpb = len(pattern)
    fifo = tmp_path / "endless.fifo"
    os.mkfifo(fifo)
    writer = subprocess.Popen([sys.executable, "-c", ENDLESS_WRITER, str(len(header)), str(fifo)],
                              stdin=subprocess.PIPE)
    writer.stdin.write(header + block)
    writer.stdin.close()
    # Should Ctrl+C not stop the read, the stream ends after a while and the
    # test fails instead of hanging.
    watchdog = threading.Timer(5, writer.kill)
    watchdog.start()
    f = open(fifo, "rb") if as_file_object else None
    try:
        with adpcmdec.open(f if as_file_object else fifo) as r:
            sent = interrupt_main_after(0.3)
            with pytest.raises(KeyboardInterrupt):
                r.seek(-10, adpcmdec.SEEK_END)
            assert time.monotonic() - sent[0] < INTERRUPT_LATENCY
            at = r.tell()
            assert at > 10 * fpb                            # it did run
            got = r.read(2 * fpb)
            expected = np.concatenate((pattern, pattern, pattern))[at % fpb:at % fpb + 2 * fpb]
            np.testing.assert_array_equal(got, expected)    # nothing lost, nothing repeated
            assert r.tell() == at + 2 * fpb
    finally:
        watchdog.cancel()
        writer.kill()
        writer.wait()
        if f:
            f.close()


@pytest.mark.skipif(threading.current_thread() is not threading.main_thread(), reason="signals go to the main thread")
class DropsBytesOnInterrupt(io.BufferedIOBase):
    """A pipe behind a buffered reader, as CPython's BufferedReader behaves
    when Ctrl+C comes during a blocking read: readinto() loops over raw
    reads, and an exception in a later one loses what the earlier ones had
    already copied into the caller's buffer. readinto1() makes one raw read."""

    def __init__(self, data):
        self._f = io.BytesIO(data)
        self._loops = 0

    def readable(self):
        return True

    def seekable(self):
        return False

    def readinto1(self, b):
        return self._f.readinto(memoryview(b)[:4096])

    def readinto(self, b):
        self._loops += 1
        if self._loops == 3:
            self._f.readinto(memoryview(b)[:100])
            raise KeyboardInterrupt
        return self._f.readinto(b)

    def read(self, n=-1):
        return self._f.read(n)


def test_a_buffered_file_object_is_read_one_raw_read_at_a_time(wav_file):
    data = wav_file("ms_stereo_sox").read_bytes()
    expected, _ = adpcmdec.read(data)
    got = []
    with adpcmdec.open(DropsBytesOnInterrupt(data)) as r:
        while True:
            try:
                part = r.read(1000)
            except KeyboardInterrupt:
                continue
            if len(part) == 0:
                break
            got.append(part)
    got = np.concatenate(got)
    assert got.shape == expected.shape  # no bytes lost to the interrupt
    np.testing.assert_array_equal(got, expected)


def test_ctrl_c_stops_opening_a_fifo_nobody_writes(tmp_path):
    fifo = tmp_path / "silent.fifo"
    os.mkfifo(fifo)

    def unblock():  # should Ctrl+C not stop the open, a writer comes after a while
        with open(fifo, "wb"):
            pass
    watchdog = threading.Timer(5, unblock)
    watchdog.start()
    sent = interrupt_main_after(0.2)
    with pytest.raises(KeyboardInterrupt):
        adpcmdec.open(fifo)
    assert time.monotonic() - sent[0] < INTERRUPT_LATENCY
    watchdog.cancel()
