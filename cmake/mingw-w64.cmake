# Toolchain: 64-bit Windows programs built on a Debian host with mingw-w64 (the posix-thread
# variant, for std::thread), run through Wine. The run-time is linked in statically, so the
# programs need no DLL beside them.
#
# 64-bit Windows, not 32-bit: this host's kernel may run no 32-bit programs, so only a 64-bit
# Windows process can be run and tested under wine64. The engine keeps its 32-bit world there as on
# 64-bit Linux: the executable is linked at a low image base without address randomisation and the
# platform's heaps are reserved below 4 GiB (cmake/mingw-w64-i686.cmake builds the 32-bit
# programs, compiled and linked only).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VK_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Programs run under Wine (tests and the tools the build runs), in a prefix of the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
