# SPDX-License-Identifier: MIT
"""Info, Error and the warnings pickle, so files read in process pools come
back whole: concurrent.futures.ProcessPoolExecutor and multiprocessing.Pool,
with workers forked and spawned."""
import multiprocessing
import pickle
import warnings
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest

import adpcmdec
import pool_jobs
from conftest import ALL_FILES

NOT_WAVE = b"RIFF\x04\x00\x00\x00WAVX" + bytes(40)


@pytest.fixture(scope="module")
def jobs(wav_file):
    """Sources (paths, and bytes of a cut-short and a broken file) with what
    reading each in this process gives."""
    cut = wav_file("ms_stereo_sox").read_bytes()[:30000]
    sources = [str(wav_file(n)) for n in ALL_FILES] + [cut, NOT_WAVE]
    return sources, [pool_jobs.read_job(s) for s in sources]


def same_outcome(got, expected):
    assert got[0] == expected[0]
    if got[0] == "error":
        assert type(got[1]) is adpcmdec.Error and got[1].code == expected[1].code and str(got[1]) == str(expected[1])
        return
    (pcm, rate, info, caught), (e_pcm, e_rate, e_info, e_caught) = got[1], expected[1]
    np.testing.assert_array_equal(pcm, e_pcm)
    assert rate == e_rate and type(info) is adpcmdec.Info and info == e_info
    assert [(type(w), str(w)) for w in caught] == [(type(w), str(w)) for w in e_caught]


def test_pickling_round_trips(jobs):
    sources, expected = jobs
    outcomes = dict(expected[i] for i in (0, -1))
    error = outcomes["error"]
    assert error.code == 4
    info = outcomes["ok"][2]
    made = adpcmdec.Error("made by hand")
    for value in (info, error, made, adpcmdec.CutShortWarning("cut")):
        back = pickle.loads(pickle.dumps(value))
        assert type(back) is type(value) and str(back) == str(value)
    assert pickle.loads(pickle.dumps(info)) == info
    assert pickle.loads(pickle.dumps(error)).code == 4 and pickle.loads(pickle.dumps(made)).code is None
    cut_warnings = expected[-2][1][3]
    assert [type(w) for w in cut_warnings] == [adpcmdec.CutShortWarning]


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_process_pool_executor(method, jobs):
    sources, expected = jobs
    with ProcessPoolExecutor(max_workers=3, mp_context=multiprocessing.get_context(method)) as pool:
        for got, want in zip(pool.map(pool_jobs.read_job, sources), expected):
            same_outcome(got, want)
        # An exception raised in the worker is the parent's exception.
        with pytest.raises(adpcmdec.Error) as caught:
            pool.submit(pool_jobs.raise_job, NOT_WAVE).result()
        assert caught.value.code == expected[-1][1].code


@pytest.mark.parametrize("method", ["fork", "spawn"])
def test_multiprocessing_pool(method, jobs):
    sources, expected = jobs
    with multiprocessing.get_context(method).Pool(3) as pool:
        for got, want in zip(pool.imap(pool_jobs.read_job, sources), expected):
            same_outcome(got, want)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", adpcmdec.CutShortWarning)
            result = pool.apply_async(pool_jobs.raise_job, (NOT_WAVE,))
            with pytest.raises(adpcmdec.Error):
                result.get(timeout=60)
