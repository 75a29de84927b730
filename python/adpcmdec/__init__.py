# SPDX-License-Identifier: MIT
"""Exact Microsoft ADPCM and IMA ADPCM decoding into numpy arrays.

Reads 4-bit ADPCM WAVE files (Microsoft ADPCM, format tag 2; IMA/DVI ADPCM,
format tag 0x11; mono and stereo; RIFF, RF64 and WAVE_FORMAT_EXTENSIBLE) into
int16 numpy arrays of their exact length, and decodes raw block streams with
:class:`Decoder`. Sources may be a path, the file's bytes (any bytes-like
object, read in place) or a binary file object. The GIL is released while
decoding.

>>> pcm, rate = adpcmdec.read("speech.wav")
>>> with adpcmdec.open("speech.wav") as r:
...     r.seek(rate)            # one second in
...     second = r.read(rate)
"""
import os as _os
import warnings as _warnings
from typing import NamedTuple, Optional, Tuple

from . import _adpcmdec
from ._adpcmdec import Decoder, Error

__all__ = ["Decoder", "Error", "CutShortWarning", "Info", "Reader", "info", "open", "read", "decoder_version"]

decoder_version = _adpcmdec.decoder_version

SEEK_SET, SEEK_CUR, SEEK_END = _os.SEEK_SET, _os.SEEK_CUR, _os.SEEK_END

_FORMATS = {0x0002: "ms", 0x0011: "ima"}
# Info.warnings entries, in bit order.
_WARNINGS = (
    (_adpcmdec.WARN_CUT_SHORT, "cut_short"),
    (_adpcmdec.WARN_FACT_IGNORED, "fact_ignored"),
    (_adpcmdec.WARN_SIZE_UNKNOWN, "size_unknown"),
    (_adpcmdec.WARN_PARTIAL_BLOCK, "partial_block"),
    (_adpcmdec.WARN_FRAMES_PER_BLOCK, "frames_per_block"),
)


class CutShortWarning(UserWarning):
    """read() decoded a file whose data ends before its header says it does."""


class Info(NamedTuple):
    """What a WAVE file holds.

    format: 'ms' (Microsoft ADPCM) or 'ima' (IMA ADPCM).
    frames: the exact frame count (samples per channel): whole blocks, the
        last one trimmed by the fact chunk when that falls inside it; None
        while it cannot be known (a stream without sizes, before the end).
    duration: frames / sample_rate in seconds, or None.
    warnings: what is not quite as the header says, a tuple of
        'cut_short' (the data ends before its claimed size),
        'fact_ignored' (the fact count does not fall in the last block),
        'size_unknown' (data size 0 or 0xFFFFFFFF: the data runs to the end),
        'partial_block' (the data ends inside a block),
        'frames_per_block' (the declared samples per block differ from the
        block size's).
    """
    format: str
    channels: int
    sample_rate: int
    block_align: int
    frames_per_block: int
    frames: Optional[int]
    duration: Optional[float]
    warnings: Tuple[str, ...]


def _make_info(d):
    frames = d["frames"]
    return Info(
        format=_FORMATS[d["format_tag"]],
        channels=d["channels"],
        sample_rate=d["sample_rate"],
        block_align=d["block_align"],
        frames_per_block=d["frames_per_block"],
        frames=frames,
        duration=None if frames is None else frames / d["sample_rate"],
        warnings=tuple(name for bit, name in _WARNINGS if d["warnings"] & bit),
    )


# Beyond any stream's length, and within the library's 64-bit frame numbers.
_MAX_FRAME = (1 << 63) - 1


def _count(value, name):
    if isinstance(value, bool) or not isinstance(value, int):
        try:
            value = value.__index__()
        except AttributeError:
            raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    return value


class Reader:
    """An open ADPCM WAVE file: ``info``, ``seek``, ``tell``, ``read`` and
    iteration in blocks. Made by :func:`open`; a context manager.

    Calls on one Reader are serialised; different Readers decode in parallel.
    """

    def __init__(self, src):
        self._r = _adpcmdec.WavReader(src)

    @property
    def info(self) -> Info:
        """The file's Info; frames and warnings are final once the end was read."""
        return _make_info(self._r.info())

    @property
    def closed(self) -> bool:
        return self._r.closed

    def tell(self) -> int:
        """The frame the next read starts at."""
        return self._r.tell()

    def seek(self, frame, whence=SEEK_SET) -> int:
        """Moves to ``frame`` (from the start, or from the current position
        with SEEK_CUR, or from the end with SEEK_END) and returns the new
        position. The next read gives exactly the samples a full decode has
        there. Raises adpcmdec.Error for a frame beyond the end, or for a
        backward seek on a file object that cannot seek."""
        frame = _count(frame, "frame")
        if whence == SEEK_CUR:
            frame += self.tell()
        elif whence == SEEK_END:
            frames = self.info.frames
            if frames is None:
                raise Error("the frame count is not known, so there is no end to seek from")
            frame += frames
        elif whence != SEEK_SET:
            raise ValueError(f"whence must be SEEK_SET, SEEK_CUR or SEEK_END, not {whence!r}")
        if frame < 0:
            raise ValueError(f"cannot seek to frame {frame}, before the start")
        self._r.seek(min(frame, _MAX_FRAME))
        return frame

    def read(self, frames=None, always_2d=False):
        """Reads up to ``frames`` frames (all that are left when None or
        negative) from the current position: an int16 array of shape
        (frames,) for mono, (frames, channels) for stereo or with
        ``always_2d``. Fewer frames only at the end."""
        frames = -1 if frames is None else min(_count(frames, "frames"), _MAX_FRAME)
        return self._r.read(frames, bool(always_2d))

    def blocks(self, frames=None, always_2d=False):
        """Yields the rest of the file in arrays of ``frames`` frames (the
        last one shorter); by default one compressed block's worth."""
        size = self.info.frames_per_block if frames is None else _count(frames, "frames")
        if size <= 0:
            raise ValueError(f"frames must be positive, not {size}")
        while True:
            piece = self.read(size, always_2d)
            if len(piece) == 0:
                return
            yield piece

    def __iter__(self):
        return self.blocks()

    def close(self):
        """Releases the reader and the input (a file object passed in stays open)."""
        self._r.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        if self.closed:
            return "<adpcmdec.Reader (closed)>"
        i = self.info
        return (f"<adpcmdec.Reader {i.format} {i.channels} ch {i.sample_rate} Hz "
                f"{'? ' if i.frames is None else i.frames} frames>")


def open(src) -> Reader:
    """Opens an ADPCM WAVE file for reading; ``src`` is a path (str or
    os.PathLike), the file's bytes (bytes, bytearray, memoryview or any
    bytes-like object, read in place and held until the reader is closed) or
    a binary file object, read from its current position (which counts as
    the file's start); one without seek() can still seek forward.
    Raises adpcmdec.Error for input that is not an ADPCM WAVE file, OSError
    when the file cannot be opened or read."""
    return Reader(src)


def info(src) -> Info:
    """The Info of an ADPCM WAVE file (see open() for ``src``)."""
    with Reader(src) as r:
        return r.info


def read(src, start=0, frames=None, always_2d=False):
    """Decodes an ADPCM WAVE file: returns (samples, sample_rate), samples an
    int16 array of shape (frames,) for mono or (frames, channels) for stereo
    or with ``always_2d``, of the file's exact length.

    start: the first frame; a negative one counts from the end. A start at
        or beyond the end gives no frames.
    frames: how many frames at most; None (or negative) reads to the end.

    A file cut short gives the frames it holds and a CutShortWarning; see
    open() for ``src`` and the exceptions."""
    start = _count(start, "start")
    frames = -1 if frames is None else _count(frames, "frames")
    with Reader(src) as r:
        total = r.info.frames
        if start < 0:
            if total is None:
                raise Error("start counts from the end, but the frame count is not known")
            if -start > total:
                raise ValueError(f"start {start} lies before the first frame ({total} frames)")
            start += total
        if start > 0:
            if total is not None:
                start = min(start, total)
            try:
                r.seek(start)
            except Error as e:
                if e.code != _adpcmdec.ERR_SEEK_PAST_END:
                    raise
                # A stream of unknown length that ends before start.
                frames = 0
        pcm = r.read(frames, always_2d)
        got = r.info
        if "cut_short" in got.warnings:
            _warnings.warn(f"the file is cut short: decoded the {got.frames} frames it holds",
                           CutShortWarning, stacklevel=2)
        return pcm, got.sample_rate
