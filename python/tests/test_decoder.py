# SPDX-License-Identifier: MIT
"""adpcmdec.Decoder on the data chunks of real streams, and against the C
library on any description."""
import ctypes
import os
import random

import numpy as np
import pytest

import adpcmdec
from conftest import ALL_FILES, IMA, MS, wave_parts


def decoder_for(parts):
    tag, channels, rate, align, extra, _ = parts
    return adpcmdec.Decoder(tag, channels, rate, align, extra)


def frames_per_block(tag, channels, align):
    if tag == IMA:
        return (align - 4 * channels) * 2 // channels + 1
    return (align - 7 * channels) * 2 // channels + 2


@pytest.mark.parametrize("name", ALL_FILES)
def test_one_call_equals_the_tool(name, wav_file, cli_raw):
    path = wav_file(name)
    parts = wave_parts(path.read_bytes())
    tag, channels, _, align, _, body = parts
    pcm = decoder_for(parts).decode(body)
    expected = cli_raw(path, channels)
    assert pcm.dtype == np.int16
    assert pcm.shape[1:] == (() if channels == 1 else (2,))
    pcm = pcm.reshape(-1, channels)
    # The tool trims the last block's padding by the fact chunk; the decoder
    # decodes every whole unit of the data.
    assert len(expected) <= len(pcm) < len(expected) + frames_per_block(tag, channels, align)
    np.testing.assert_array_equal(pcm[:len(expected)], expected)


@pytest.mark.parametrize("name", ALL_FILES)
def test_random_chunks_equal_one_call(name, wav_file):
    parts = wave_parts(wav_file(name).read_bytes())
    body = parts[5]
    whole = decoder_for(parts).decode(body)
    rng = random.Random(name)
    for sizes in ([1, 2, 3, 5, 7, 8, 13, 14, 15], [257, 1000, 4096, 40000]):
        dec = decoder_for(parts)
        pieces, pos = [], 0
        while pos < len(body):
            n = rng.choice(sizes)
            pieces.append(dec.decode(memoryview(body)[pos:pos + n]))
            pos += n
            assert 0 <= dec.pending < 14
        np.testing.assert_array_equal(np.concatenate(pieces), whole)


@pytest.mark.parametrize("name", ["ima_stereo_sox", "ms_mono_sox", "speech-ms-stereo.wav"])
def test_flush_restarts_at_a_block(name, wav_file):
    parts = wave_parts(wav_file(name).read_bytes())
    tag, channels, _, align, _, body = parts
    whole = decoder_for(parts).decode(body).reshape(-1, channels)
    fpb = frames_per_block(tag, channels, align)
    dec = decoder_for(parts)
    dec.decode(body[:align + align // 2 + 3])   # into the second block, a unit cut
    dec.flush()
    assert dec.pending == 0
    tail = dec.decode(body[3 * align:]).reshape(-1, channels)
    np.testing.assert_array_equal(tail, whole[3 * fpb:])


def test_kept_bytes_need_the_rest_of_their_unit(wav_file):
    parts = wave_parts(wav_file("ms_stereo_sox").read_bytes())
    body = parts[5]
    dec = decoder_for(parts)
    # 13 bytes of the 14-byte stereo header: nothing yet, all kept.
    assert dec.decode(body[:13]).shape == (0, 2)
    assert dec.pending == 13
    first = dec.decode(body[13:15])
    np.testing.assert_array_equal(first, decoder_for(parts).decode(body[:15]))
    assert dec.pending == 0


def test_inputs_of_any_bytes_like_type(wav_file):
    parts = wave_parts(wav_file("ima_mono_sox").read_bytes())
    body = parts[5]
    expected = decoder_for(parts).decode(body)
    for chunk in (bytearray(body), memoryview(body), np.frombuffer(body, dtype=np.uint8)):
        np.testing.assert_array_equal(decoder_for(parts).decode(chunk), expected)
    assert decoder_for(parts).decode(b"").shape == (0,)


def test_custom_coefficient_pairs_come_from_extra():
    # One mono block: header with predictor 7, then data. Pair 7 is (256, 0),
    # each sample is the last one plus the code times the delta.
    pairs = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232), (256, 0)]
    extra = bytearray(b"\x08\x00\x08\x00")  # 8 samples per block, 8 pairs
    for a, b in pairs:
        extra += int(a).to_bytes(2, "little", signed=True) + int(b).to_bytes(2, "little", signed=True)
    block = bytes([7]) + (16).to_bytes(2, "little") + (100).to_bytes(2, "little") + (50).to_bytes(2, "little") \
        + bytes([0x11, 0x11, 0x11])
    out = adpcmdec.Decoder(MS, 1, 8000, len(block), bytes(extra)).decode(block)
    np.testing.assert_array_equal(out[:2], [50, 100])
    steps = np.diff(out[1:].astype(int))
    assert (steps == 16).all(), out
    without = adpcmdec.Decoder(MS, 1, 8000, len(block)).decode(block)
    assert not np.array_equal(out, without)   # pair 7 is (0, 0) without the extra data


BAD_DESCRIPTIONS = [
    ((0x55, 1, 8000, 256), adpcmdec.Error, "0x0055"),
    ((0x10011, 1, 8000, 256), adpcmdec.Error, "0x10011"),
    ((0, 1, 8000, 256), adpcmdec.Error, "format tag"),
    ((IMA, 0, 8000, 256), adpcmdec.Error, "channels"),
    ((IMA, 3, 8000, 256), adpcmdec.Error, "channels"),
    ((MS, 2, 8000, 0), adpcmdec.Error, "block_align"),
    ((MS, 2, 8000, 65536), adpcmdec.Error, "block_align"),
    ((IMA, -1, 8000, 256), TypeError, ""),
    ((IMA, 1, 8000, 2**40), TypeError, ""),
    ((IMA, 1, 8000, "256"), TypeError, ""),
]


@pytest.mark.parametrize("args,error,text", BAD_DESCRIPTIONS)
def test_refused_descriptions(args, error, text):
    with pytest.raises(error, match=text):
        adpcmdec.Decoder(*args)


def test_bad_extra_and_chunks():
    with pytest.raises(adpcmdec.Error, match="65535"):
        adpcmdec.Decoder(IMA, 1, 8000, 256, bytes(65536))
    with pytest.raises(TypeError):
        adpcmdec.Decoder(IMA, 1, 8000, 256, "extra")
    dec = adpcmdec.Decoder(IMA, 1, 8000, 256)
    with pytest.raises(TypeError):
        dec.decode("not bytes")
    with pytest.raises((TypeError, BufferError, ValueError)):
        dec.decode(memoryview(bytes(64))[::2])   # not contiguous
    assert issubclass(adpcmdec.Error, ValueError)


def test_description_is_kept():
    dec = adpcmdec.Decoder(MS, 2, 44100, 2048, b"\xf4\x07\x07\x00")
    assert (dec.format_tag, dec.channels, dec.sample_rate, dec.block_align, dec.extra) == \
        (MS, 2, 44100, 2048, b"\xf4\x07\x07\x00")
    assert "block_align=2048" in repr(dec)


class FormatInfo(ctypes.Structure):
    _fields_ = [("formatTag", ctypes.c_uint32), ("channels", ctypes.c_uint16), ("sampleRate", ctypes.c_uint32),
                ("blockAlign", ctypes.c_uint16), ("bitsPerSample", ctypes.c_uint16), ("extraSize", ctypes.c_uint16),
                ("extraData", ctypes.c_void_p)]


@pytest.fixture(scope="module")
def c_decoder():
    """c_decoder(tag, channels, rate, align, extra, body) -> int16 samples,
    or None when the C library refuses the description. ADPCMDEC_LIB names
    the shared decoder library built from this tree (the CTest test sets it)."""
    path = os.environ.get("ADPCMDEC_LIB")
    if not path:
        pytest.skip("set ADPCMDEC_LIB to the shared libadpcmdec_vorn built from this tree")
    lib = ctypes.CDLL(path)
    lib.ADPCM_InitDecoder.restype = ctypes.c_void_p
    lib.ADPCM_InitDecoder.argtypes = [ctypes.c_void_p, ctypes.POINTER(FormatInfo)]
    lib.ADPCM_Decode.restype = ctypes.c_uint32
    lib.ADPCM_Decode.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_void_p,
                                 ctypes.POINTER(ctypes.c_uint32)]

    def decode(tag, channels, rate, align, extra, body):
        state = (ctypes.c_uint64 * 20)()
        extra_buf = ctypes.create_string_buffer(extra, len(extra))
        info = FormatInfo(tag, channels, rate, align, 4, len(extra), ctypes.cast(extra_buf, ctypes.c_void_p))
        dec = lib.ADPCM_InitDecoder(state, ctypes.byref(info))
        if not dec:
            return None
        out = np.zeros(2 * len(body) + 2, np.int16)
        room = ctypes.c_uint32(4 * len(body))
        lib.ADPCM_Decode(dec, body, len(body), out.ctypes.data, ctypes.byref(room))
        return out[:room.value // 2]
    return decode


def test_decoder_accepts_what_the_c_library_accepts(c_decoder):
    rng = random.Random(21)
    table = [(IMA, 2, 44100, 20), (IMA, 1, 8000, 1), (MS, 2, 0, 1), (MS, 1, 8000, 65535), (IMA, 2, 8000, 7),
             (MS, 2, 8000, 13), (IMA, 1, 8000, 0), (0x12, 1, 8000, 256), (0x10011, 2, 8000, 512),
             (IMA, 0xFFFF, 8000, 256), (MS, 0, 8000, 256), (MS, 3, 8000, 256)]
    table += [(rng.choice([0, 2, 0x11, 0x12, 0x55]), rng.choice([0, 1, 2, 3]), rng.randrange(1 << 32),
               rng.choice([0, 1, 2, 7, 8, 14, 15, 36, rng.randrange(1, 65536)])) for _ in range(200)]
    for tag, channels, rate, align in table:
        extra = bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 2, 3, 4, 36, 72])))
        body = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 3000)))
        expected = c_decoder(tag, channels, rate, align, extra, body)
        what = (hex(tag), channels, rate, align, len(extra))
        if expected is None:
            with pytest.raises(adpcmdec.Error):
                adpcmdec.Decoder(tag, channels, rate, align, extra)
            continue
        dec = adpcmdec.Decoder(tag, channels, rate, align, extra)
        pieces = [dec.decode(body[i:i + 97]) for i in range(0, len(body), 97)]
        got = np.concatenate(pieces).reshape(-1) if pieces else np.zeros(0, np.int16)
        np.testing.assert_array_equal(got, expected, err_msg=str(what))


def test_ill_formed_block_aligns_decode_as_the_c_library_does():
    # A block align that is not a header and whole data units (20 bytes of
    # IMA stereo: an 8-byte header and one and a half units) is no refusal:
    # the decoder walks it as it stands.
    body = bytes(range(200))
    dec = adpcmdec.Decoder(IMA, 2, 44100, 20)
    pcm = dec.decode(body)
    assert pcm.shape[1] == 2 and len(pcm) > 0
    again = adpcmdec.Decoder(IMA, 2, 44100, 20)
    np.testing.assert_array_equal(np.concatenate([again.decode(body[i:i + 3]) for i in range(0, 200, 3)]), pcm)
