#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formatting: every tracked C and C++ file is as clang-format writes it with
# the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh clang-format
bash scripts/check-format.sh
