#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Cortex-M4 program on qemu-system-arm's MPS2 AN386 board, with the
# arguments as its semihosting command line; its standard output and exit
# status are the program's (the emulator's own messages go to stderr). The
# Cortex-M4 toolchain file makes this CTest's emulator.
#   run-on-mps2.sh PROGRAM.elf [ARG...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM.elf [ARG...]" >&2; exit 2; }
# In qemu's option syntax a comma is written twice.
config="enable=on,target=native"
for arg in "$@"; do config+=",arg=${arg//,/,,}"; done
exec qemu-system-arm -M mps2-an386 -display none -serial none -monitor none -nic none \
  -semihosting-config "$config" -kernel "$1"
