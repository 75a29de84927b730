# SPDX-License-Identifier: MIT
"""Jobs for the process-pool tests, in a module of their own so that worker
processes started with "spawn" can import them by name."""
import warnings

import adpcmdec


def read_job(src):
    """What reading one file gives a worker: its samples and rate, its Info,
    the warnings issued, or the error raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            pcm, rate = adpcmdec.read(src)
        except adpcmdec.Error as e:
            return "error", e
        info = adpcmdec.info(src)
    return "ok", (pcm, rate, info, [w.message for w in caught])


def raise_job(src):
    """Lets the worker's exception travel back to the parent."""
    return adpcmdec.read(src)
