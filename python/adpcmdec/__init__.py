# SPDX-License-Identifier: MIT
"""Exact Microsoft ADPCM and IMA ADPCM decoding into numpy arrays.

Reads 4-bit ADPCM WAVE files (Microsoft ADPCM, format tag 2; IMA/DVI ADPCM,
format tag 0x11; mono and stereo; RIFF, RF64 and WAVE_FORMAT_EXTENSIBLE) into
numpy arrays of their exact length, with soundfile's functions and arguments
(``read``, ``blocks``, ``info``, a reader with ``read``, ``seek`` and
``blocks``), and decodes raw block streams with :class:`Decoder`. Sources may
be a path, the file's bytes (any bytes-like object, read in place) or a
binary file object. The GIL is released while decoding.

>>> pcm, rate = adpcmdec.read("speech.wav")                    # int16
>>> pcm, rate = adpcmdec.read("speech.wav", dtype="float32")   # s / 32768
>>> with adpcmdec.open("speech.wav") as r:
...     r.seek(rate)            # one second in
...     second = r.read(rate)
"""
import operator as _operator
import os as _os
import warnings as _warnings
from typing import NamedTuple, Optional, Tuple

import numpy as _np

from . import _adpcmdec
from ._adpcmdec import Decoder, Error

__all__ = ["Decoder", "Error", "CutShortWarning", "Info", "Reader", "blocks", "info", "open", "read",
           "decoder_version"]

__version__ = _adpcmdec.library_version
decoder_version = _adpcmdec.decoder_version

SEEK_SET, SEEK_CUR, SEEK_END = _os.SEEK_SET, _os.SEEK_CUR, _os.SEEK_END

# soundfile's names of the two formats (libsndfile's subtypes).
_SUBTYPES = {0x0002: "MS_ADPCM", 0x0011: "IMA_ADPCM"}
# The output types and their codes in the extension; the scaling is
# libsndfile's: float = s / 32768, int32 = s << 16.
_KINDS = {"int16": 0, "int32": 1, "float32": 2, "float64": 3}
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

    format: the container as soundfile names it: 'WAV' or 'RF64'.
    subtype: 'MS_ADPCM' (Microsoft ADPCM) or 'IMA_ADPCM' (IMA ADPCM).
    samplerate (also ``sample_rate``), channels.
    frames: the exact frame count (samples per channel): whole blocks, the
        last one trimmed by the fact chunk when that falls inside it; None
        while it cannot be known (input that cannot seek, before its end).
    duration: frames / samplerate in seconds, or None.
    block_align, frames_per_block: the block size in bytes and in frames.
    warnings: what is not quite as the header says, a tuple of
        'cut_short' (the data ends before its claimed size),
        'fact_ignored' (the fact count does not fall in the last block),
        'size_unknown' (data size 0 or 0xFFFFFFFF: the data runs to the end),
        'partial_block' (the data ends inside a block),
        'frames_per_block' (the declared samples per block differ from the
        block size's).
    """
    format: str
    subtype: str
    samplerate: int
    channels: int
    frames: Optional[int]
    duration: Optional[float]
    block_align: int
    frames_per_block: int
    warnings: Tuple[str, ...]

    @property
    def sample_rate(self) -> int:
        return self.samplerate


def _make_info(d):
    frames = d["frames"]
    return Info(
        format="RF64" if d["container"] == "rf64" else "WAV",
        subtype=_SUBTYPES[d["format_tag"]],
        samplerate=d["sample_rate"],
        channels=d["channels"],
        frames=frames,
        duration=None if frames is None else frames / d["sample_rate"],
        block_align=d["block_align"],
        frames_per_block=d["frames_per_block"],
        warnings=tuple(name for bit, name in _WARNINGS if d["warnings"] & bit),
    )


# Beyond any stream's length, and within the library's 64-bit frame numbers.
_MAX_FRAME = (1 << 63) - 1


def _count(value, name):
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        return _operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None


def _frames_arg(frames):
    """frames as a count, -1 for 'all that are left' (None or negative)."""
    if frames is None:
        return -1
    frames = _count(frames, "frames")
    return -1 if frames < 0 else min(frames, _MAX_FRAME)


def _kind(dtype):
    try:
        name = None if dtype is None else _np.dtype(dtype).name   # np.dtype(None) would be float64
    except TypeError:
        name = None
    if name not in _KINDS:
        raise ValueError(f"dtype must be one of {sorted(_KINDS)}, not {dtype!r}")
    return _KINDS[name]


class Reader:
    """An open ADPCM WAVE file, soundfile's SoundFile for reading: its
    ``samplerate``, ``channels``, ``frames``, ``format``, ``subtype``,
    ``seekable()``, ``seek``, ``tell``, ``read`` and ``blocks``, and
    iteration in blocks. Made by :func:`open`; a context manager.

    Calls on one Reader are serialised; different Readers decode in parallel.
    """

    def __init__(self, file):
        self._r = _adpcmdec.WavReader(file)
        if isinstance(file, str) or hasattr(file, "__fspath__"):
            self.name = _os.fspath(file)
        else:
            self.name = getattr(file, "name", None)   # a file object's; None for bytes
        first = self.info
        self.samplerate, self.channels = first.samplerate, first.channels
        self.format, self.subtype = first.format, first.subtype

    @property
    def info(self) -> Info:
        """The file's Info; frames and warnings are final once the end was read."""
        return _make_info(self._r.info())

    @property
    def frames(self) -> Optional[int]:
        """The exact frame count, or None while it cannot be known."""
        return self.info.frames

    @property
    def closed(self) -> bool:
        return self._r.closed

    def seekable(self) -> bool:
        """Whether the input can go back (memory, a regular file, a seekable
        file object). Input that cannot still seeks forward."""
        return self._r.seekable()

    def tell(self) -> int:
        """The frame the next read starts at."""
        return self._r.tell()

    def seek(self, frames, whence=SEEK_SET) -> int:
        """Moves to frame ``frames`` (from the start, or from the current
        position with SEEK_CUR, or from the end with SEEK_END) and returns the
        new position. The next read gives exactly the samples a full decode
        has there. Raises adpcmdec.Error for a frame beyond the end, or for a
        backward seek on input that cannot seek. On such input SEEK_END reads
        to the end, keeping the frames from the target on."""
        frame = _count(frames, "frames")
        if whence == SEEK_CUR:
            frame += self.tell()
        elif whence == SEEK_END:
            if self.frames is None:
                self._r.load_rest(min(max(0, -frame), _MAX_FRAME))
            frame += self.frames
        elif whence != SEEK_SET:
            raise ValueError(f"whence must be SEEK_SET, SEEK_CUR or SEEK_END, not {whence!r}")
        if frame < 0:
            raise ValueError(f"cannot seek to frame {frame}, before the start")
        self._r.seek(min(frame, _MAX_FRAME))
        return frame

    def read(self, frames=-1, dtype="int16", always_2d=False, fill_value=None, out=None):
        """Reads up to ``frames`` frames (all that are left when negative or
        None) from the current position: an array of shape (frames,) for
        mono, (frames, channels) for stereo or with ``always_2d``. Fewer
        frames only at the end, unless ``fill_value`` fills the rest.

        dtype: 'int16', 'int32' (s << 16), 'float32' or 'float64' (s / 32768).
        out: an array to read into instead (its dtype one of those, shape
            (n,) for mono or (n, channels), C-contiguous); then ``frames``
            defaults to its length, and what is returned is ``out``, or the
            part of it that was read when the file ends first and there is
            no ``fill_value``.
        """
        frames = _frames_arg(frames)
        if out is None:
            two_d = bool(always_2d) or self.channels > 1
            data = self._r.read(frames, _kind(dtype), two_d)
            if fill_value is not None and len(data) < frames:
                filled = _np.full((frames,) + data.shape[1:], fill_value, dtype=data.dtype)
                filled[:len(data)] = data
                data = filled
            return data
        kind = self._check_out(out)
        if frames < 0 or frames > len(out):
            frames = len(out)
        got = self._r.readinto(out, kind, frames)
        if got < len(out):
            if fill_value is None:
                return out[:got]
            out[got:] = fill_value
        return out

    def _check_out(self, out):
        if not isinstance(out, _np.ndarray):
            raise TypeError(f"out must be a numpy array, not {type(out).__name__}")
        if not (out.ndim == 2 and out.shape[1] == self.channels or out.ndim == 1 and self.channels == 1):
            raise ValueError(f"out has shape {out.shape}; a {self.channels}-channel read needs "
                             f"(frames, {self.channels})" + (" or (frames,)" if self.channels == 1 else ""))
        if not out.flags.c_contiguous:
            raise ValueError("out must be C-contiguous")
        return _kind(out.dtype)

    def blocks(self, blocksize=None, overlap=0, frames=-1, dtype="int16", always_2d=False, fill_value=None,
               out=None):
        """Yields the rest of the file (or ``frames`` frames of it) in arrays
        of ``blocksize`` frames, by default one compressed block's worth;
        each block repeats the last ``overlap`` frames of the one before.
        The last block is shorter unless ``fill_value`` fills it. With
        ``out`` (instead of ``blocksize``) each block is read into that
        array, which is yielded. dtype and always_2d as for read()."""
        if out is not None:
            if blocksize is not None:
                raise TypeError("give blocksize or out, not both")
            blocksize = len(out)
            kind = self._check_out(out)
        else:
            blocksize = self.info.frames_per_block if blocksize is None else _count(blocksize, "blocksize")
            kind = _kind(dtype)
        overlap = _count(overlap, "overlap")
        if blocksize <= 0:
            raise ValueError(f"blocksize must be positive, not {blocksize}")
        if not 0 <= overlap < blocksize:
            raise ValueError(f"overlap must be at least 0 and less than blocksize ({blocksize}), not {overlap}")
        return self._blocks(blocksize, overlap, _frames_arg(frames), kind, always_2d, fill_value, out)

    def _blocks(self, blocksize, overlap, frames, kind, always_2d, fill_value, out):
        two_d = bool(always_2d) or self.channels > 1
        left = frames     # new frames still to give; negative: to the end
        carry = None      # the last `overlap` frames of the block before, copied
        while left != 0:
            kept = 0 if carry is None else len(carry)
            want = blocksize - kept if left < 0 else min(blocksize - kept, left)
            if out is None:
                fresh = self._r.read(want, kind, two_d)
                got = len(fresh)
                block = fresh if carry is None else _np.concatenate((carry, fresh))
            else:
                if carry is not None:
                    out[:kept] = carry
                got = self._r.readinto(out[kept:], kind, want)
                block = out
            ended = got < want
            # As soundfile does, a fill_value fills blocks up to `frames`
            # beyond the end of the file.
            padding = fill_value is not None and left > 0
            if got == 0 and ended and not padding:
                return
            size = kept + got
            if size < blocksize:
                if fill_value is None:
                    block = block[:size]
                elif out is None:
                    block = _np.concatenate((block, _np.full((blocksize - size,) + block.shape[1:], fill_value,
                                                             dtype=block.dtype)))
                else:
                    out[size:] = fill_value
            if left > 0:
                left -= want if padding else got
            if overlap:
                carry = block[blocksize - overlap:].copy()   # what the caller does to the block stays its own
            yield block
            if ended and not padding:
                return

    def __iter__(self):
        return self.blocks()

    def _prepare_read(self, start, stop, frames):
        """Moves to ``start`` and returns how many frames to read, as
        soundfile's read() and blocks() take start, stop and frames: negative
        positions count from the end, like a slice's."""
        start = _count(start, "start")
        stop = None if stop is None else _count(stop, "stop")
        frames = _frames_arg(frames)
        if frames >= 0 and stop is not None:
            raise TypeError("give frames or stop, not both")
        if self.frames is None:
            # Input that cannot seek and whose length is not known yet.
            if start < 0:
                # Reads to the end, keeping the frames that may be wanted.
                self._r.load_rest(min(-start, _MAX_FRAME))
            else:
                if start > 0:
                    try:
                        self._r.seek(min(start, _MAX_FRAME))
                    except Error as e:
                        if e.code != _adpcmdec.ERR_SEEK_PAST_END:
                            raise
                        return 0      # the stream ends before start
                if stop is None or stop >= 0:
                    return frames if stop is None else max(0, stop - start)
                self._r.load_rest(-1)
        total = self.frames
        start, stop, _ = slice(start, stop).indices(total)
        stop = max(stop, start)
        if start != self.tell():
            self.seek(start)
        return stop - start if frames < 0 else frames

    def _warn_if_cut_short(self):
        got = self.info
        if "cut_short" in got.warnings:
            _warnings.warn(f"the file is cut short: decoded the {got.frames} frames it holds", CutShortWarning,
                           stacklevel=3)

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
        return (f"<adpcmdec.Reader {self.name!r} {i.subtype} {i.channels} ch {i.samplerate} Hz "
                f"{'? ' if i.frames is None else i.frames} frames>")


def open(file) -> Reader:
    """Opens an ADPCM WAVE file for reading; ``file`` is a path (str or
    os.PathLike), the file's bytes (bytes, bytearray, memoryview or any
    bytes-like object, read in place and held until the reader is closed) or
    a binary file object, read from its current position (which counts as
    the file's start); one without seek() can still seek forward.
    Raises adpcmdec.Error for input that is not an ADPCM WAVE file, OSError
    when the file cannot be opened or read."""
    return Reader(file)


def info(file) -> Info:
    """The Info of an ADPCM WAVE file (see open() for ``file``)."""
    with Reader(file) as r:
        return r.info


def read(file, frames=-1, start=0, stop=None, dtype="int16", always_2d=False, fill_value=None, out=None):
    """Decodes an ADPCM WAVE file, as soundfile.read does: returns (data,
    samplerate), data of shape (frames,) for mono or (frames, channels) for
    stereo or with ``always_2d``, of the file's exact length.

    frames: how many frames at most; -1 (or None) reads to the end.
    start, stop: the first frame and the one after the last (not with
        frames); negative ones count from the end, as in a slice.
    dtype: 'int16' (the decoder's samples), 'int32' (s << 16), 'float32' or
        'float64' (s / 32768), equal to soundfile's for the same samples.
    fill_value, out: as for Reader.read().

    A file cut short gives the frames it holds and a CutShortWarning; see
    open() for ``file`` and the exceptions."""
    with Reader(file) as r:
        frames = r._prepare_read(start, stop, frames)
        data = r.read(frames, dtype, always_2d, fill_value, out)
        r._warn_if_cut_short()
        return data, r.samplerate


def blocks(file, blocksize=None, overlap=0, frames=-1, start=0, stop=None, dtype="int16", always_2d=False,
           fill_value=None, out=None):
    """Yields an ADPCM WAVE file in blocks, as soundfile.blocks does:
    ``start``, ``stop`` and ``frames`` as for read(), the blocks as for
    Reader.blocks(). The file is closed when the generator ends or is
    closed."""
    with Reader(file) as r:
        frames = r._prepare_read(start, stop, frames)
        yield from r.blocks(blocksize, overlap, frames, dtype, always_2d, fill_value, out)
        r._warn_if_cut_short()
