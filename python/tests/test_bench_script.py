# SPDX-License-Identifier: MIT
"""The benchmark script runs and finds the samples of both decoders equal,
as int16, float32 and float64 (on short streams; speed is measured by
running it, not here)."""
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[1] / "bench" / "read_vs_soundfile.py"


def test_bench_script_runs_and_samples_agree(tmp_path):
    pytest.importorskip("soundfile", reason="python3-soundfile is not installed")
    run = subprocess.run([sys.executable, str(SCRIPT), "--seconds", "2", "--rounds", "1", "--dir", str(tmp_path)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    lines = [line for line in run.stdout.splitlines() if "read/c" in line]
    assert len(lines) == 6 and all("samples agree" in line for line in lines), run.stdout
