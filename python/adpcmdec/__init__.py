# SPDX-License-Identifier: MIT
"""Exact Microsoft ADPCM and IMA ADPCM decoding into numpy arrays."""
from ._adpcmdec import Decoder, Error, decoder_version

__all__ = ["Decoder", "Error", "decoder_version"]
