# SPDX-License-Identifier: MIT
"""Malformed files through read(): the fuzz seeds mutated, cut at every
chunk boundary and beyond, and hand-made bad headers. Each must give int16
samples or raise adpcmdec.Error, never anything else, and never crash."""
import io
import os
import random
import struct
from pathlib import Path

import numpy as np
import pytest

import adpcmdec
from conftest import FUZZ_WAV, UNDER_ASAN
from test_read import Unseekable

SEEDS = sorted(FUZZ_WAV.glob("*.wav"))
# Mutations per seed; raise it for a longer local run.
ROUNDS = int(os.environ.get("ADPCMDEC_PY_FUZZ_ROUNDS", "150"))


def outcome(src, **kwargs):
    try:
        pcm, rate = adpcmdec.read(src, **kwargs)
    except adpcmdec.Error as e:
        assert str(e), "an error without a message"
        return None
    assert pcm.dtype == np.int16 and pcm.ndim in (1, 2)
    assert isinstance(rate, int)
    return pcm


def mutate(data, rng):
    b = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        kind = rng.random()
        at = rng.randrange(len(b))
        if kind < 0.5:
            b[at] = rng.randrange(256)
        elif kind < 0.7:
            # A size or count field: a 32-bit word at a random place.
            struct.pack_into("<I", b, min(at, len(b) - 4), rng.choice([0, 1, 0xFFFFFFFF, 0x7FFFFFFF, rng.randrange(1 << 32)]))
        elif kind < 0.85:
            del b[at:at + rng.randint(1, 64)]
        else:
            b[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 32)))
    return bytes(b)


@pytest.mark.filterwarnings("ignore::adpcmdec.CutShortWarning")
@pytest.mark.parametrize("seed", SEEDS, ids=[s.name for s in SEEDS])
def test_mutated_seeds(seed):
    data = seed.read_bytes()
    rng = random.Random(seed.name)
    decoded = 0
    for _ in range(ROUNDS):
        bad = mutate(data, rng)
        a = outcome(bad)
        b = outcome(Unseekable(bad))
        if a is not None:
            decoded += 1
            assert b is not None
            # Without seek support the same bytes may decode further (no
            # size to trust), never differently.
            n = min(len(a), len(b))
            np.testing.assert_array_equal(a[:n], b[:n])
        outcome(bad, start=rng.randrange(2000), frames=rng.randrange(3000))
    assert decoded > 0


@pytest.mark.filterwarnings("ignore::adpcmdec.CutShortWarning")
@pytest.mark.parametrize("seed", SEEDS[:4], ids=[s.name for s in SEEDS[:4]])
def test_every_cut_gives_a_prefix(seed):
    data = seed.read_bytes()
    full, _ = adpcmdec.read(data)
    for end in list(range(0, 200)) + list(range(200, len(data), 37)):
        pcm = outcome(data[:end])
        if pcm is not None:
            np.testing.assert_array_equal(pcm, full[:len(pcm)])
        pcm = outcome(io.BytesIO(data[:end]))
        if pcm is not None:
            np.testing.assert_array_equal(pcm, full[:len(pcm)])


def riff(*chunks, form=b"WAVE", riff_id=b"RIFF"):
    body = form + b"".join(chunks)
    return riff_id + struct.pack("<I", len(body)) + body


def chunk(cid, payload, size=None):
    size = len(payload) if size is None else size
    return cid + struct.pack("<I", size) + payload + (b"\0" if len(payload) & 1 else b"")


def fmt(tag=0x11, channels=1, rate=8000, align=256, bits=4, extra=b"\xf9\x01"):
    return chunk(b"fmt ", struct.pack("<HHIIHHH", tag, channels, rate, rate, align, bits, len(extra)) + extra)


DATA = chunk(b"data", bytes(range(256)) * 2)
HAND_MADE = {
    "only riff": b"RIFF",
    "riff of rifx": riff(fmt(), DATA, riff_id=b"RIFX"),
    "not wave": riff(fmt(), DATA, form=b"AVI "),
    "no fmt": riff(DATA),
    "no data": riff(fmt()),
    "fmt too short": riff(chunk(b"fmt ", b"\x11\x00\x01\x00"), DATA),
    "fmt size huge": riff(chunk(b"fmt ", b"\x11\x00", size=0xFFFFFFF0)),
    "list huge": riff(fmt(), chunk(b"LIST", b"", size=0xFFFFFFFF), DATA),
    "channels 0": riff(fmt(channels=0), DATA),
    "channels 3": riff(fmt(channels=3), DATA),
    "align 0": riff(fmt(align=0), DATA),
    "align 1": riff(fmt(align=1), DATA),
    "bits 8": riff(fmt(bits=8), DATA),
    "rate 0": riff(fmt(rate=0), DATA),
    "mp3": riff(fmt(tag=0x55), DATA),
    "extensible short": riff(fmt(tag=0xFFFE, extra=b"\x04\x00"), DATA),
    "extensible pcm guid": riff(fmt(tag=0xFFFE, extra=struct.pack("<HI", 4, 4) +
                                    bytes.fromhex("0100000000001000800000aa00389b71")), DATA),
    "ms coefficients cut": riff(fmt(tag=2, align=256, extra=struct.pack("<HH", 500, 17)), DATA),
    "rf64 without ds64": riff(fmt(), DATA, riff_id=b"RF64"),
    "fact cut": riff(fmt(), chunk(b"fact", b"\x01"), DATA),
    "data before fmt": riff(DATA, fmt()),
}


@pytest.mark.filterwarnings("ignore::adpcmdec.CutShortWarning")
@pytest.mark.parametrize("name", sorted(HAND_MADE))
def test_hand_made_bad_files(name):
    data = HAND_MADE[name]
    for src in (data, io.BytesIO(data), Unseekable(data)):
        outcome(src)
    try:
        adpcmdec.info(data)
    except adpcmdec.Error:
        pass


MUST_REFUSE = ["only riff", "riff of rifx", "not wave", "no fmt", "no data", "fmt too short", "channels 0",
               "channels 3", "align 0", "bits 8", "mp3", "extensible pcm guid", "data before fmt"]


@pytest.mark.parametrize("name", MUST_REFUSE)
def test_clearly_broken_files_are_refused(name):
    with pytest.raises(adpcmdec.Error):
        adpcmdec.read(HAND_MADE[name])


def test_a_pipe_claiming_a_huge_data_chunk_costs_only_what_it_holds(wav_file, tmp_path):
    # Through a pipe the claimed size cannot be checked at open; the output
    # must grow with what is decoded, not be allocated for the claim. Run
    # under a 1 GiB address-space limit that an 8 GB allocation would break.
    import subprocess
    import sys
    if UNDER_ASAN:
        pytest.skip("AddressSanitizer's shadow memory needs more address space than the limit")
    data = bytearray(wav_file("ima_mono_sox").read_bytes())
    at = data.index(b"data")
    struct.pack_into("<I", data, at + 4, 0x7FFFFFF0)
    cut = tmp_path / "claims.wav"
    cut.write_bytes(bytes(data))
    script = f"""
import resource, sys, warnings
sys.path.insert(0, {str(Path(__file__).parent)!r})
import adpcmdec
from test_read import Unseekable
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    pcm, rate = adpcmdec.read(Unseekable(open({str(cut)!r}, "rb").read()))
print(len(pcm), [str(w.category.__name__) for w in caught])
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    frames, categories = run.stdout.split(" ", 1)
    # The fact count no longer falls in the last block, so all blocks decode.
    full = len(adpcmdec.read(wav_file("ima_mono_sox"))[0])
    assert full <= int(frames) < full + adpcmdec.info(wav_file("ima_mono_sox")).frames_per_block
    assert "CutShortWarning" in categories


def test_decoder_on_random_descriptions_and_bytes():
    # Any accepted description and any bytes: no crash, at most two samples
    # per byte, and chunked input decodes like one call.
    rng = random.Random(12)
    for _ in range(ROUNDS):
        tag = rng.choice([0x02, 0x11])
        channels = rng.choice([1, 2])
        align = rng.choice([1, 2, 7, 8, 13, 14, 15, 16, 36, 256, rng.randrange(1, 3000)])
        extra = bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 2, 4, 32, 36, 72, 80])))
        body = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 5000)))
        whole = adpcmdec.Decoder(tag, channels, 8000, align, extra).decode(body)
        assert whole.size <= 2 * len(body)
        dec = adpcmdec.Decoder(tag, channels, 8000, align, extra)
        pieces, pos = [], 0
        while pos < len(body):
            n = rng.randrange(1, 300)
            pieces.append(dec.decode(body[pos:pos + n]))
            pos += n
        if pieces:
            np.testing.assert_array_equal(np.concatenate(pieces), whole)
