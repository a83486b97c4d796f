#!/usr/bin/env bash
# Runs a 32-bit x86 program: directly where the kernel runs 32-bit programs, else through
# qemu's user-mode emulator (some kernels are built without 32-bit support).
: "${ASAN_OPTIONS:=detect_leaks=0:quarantine_size_mb=1}"
export ASAN_OPTIONS
if [ -z "${VK_RUN32_MODE:-}" ]; then
  probe="$(dirname "$0")/../build/.run32-probe"
  if [ -x "$probe" ] && "$probe" >/dev/null 2>&1; then VK_RUN32_MODE=native; else VK_RUN32_MODE=qemu; fi
  export VK_RUN32_MODE
fi
if [ "$VK_RUN32_MODE" = native ]; then exec "$@"; fi
exec qemu-i386 -L / "$@"
