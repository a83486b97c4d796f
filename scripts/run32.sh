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
# Under the emulator the guest's address space is the whole 4 GiB unless it is reserved smaller,
# while AddressSanitizer's 32-bit shadow covers the 3 GiB a 32-bit kernel gives a process: a block
# the emulator maps above that (Mesa's, a large raw block) lies outside the sanitizer's map and
# faults in its checks. The guest is kept below 3 GiB as on a 32-bit kernel.
# Mesa's llvmpipe compiles its shaders to machine code at run time, which faults under the
# emulator: the softpipe driver, which interprets them, draws instead.
export GALLIUM_DRIVER=softpipe
exec qemu-i386 -L / -R 0xbfff0000 "$@"
