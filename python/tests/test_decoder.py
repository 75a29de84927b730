# SPDX-License-Identifier: MIT
"""adpcmdec.Decoder on the data chunks of real streams."""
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
