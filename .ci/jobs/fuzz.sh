#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each libFuzzer target for a minute from its seed corpus; any crash,
# sanitizer report or broken promise fails the job.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash fuzz/run.sh 60 1
