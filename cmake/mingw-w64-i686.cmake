# Toolchain: 32-bit Windows programs built with mingw-w64 (posix threads, static run-time). They
# are compiled and linked only: the 64-bit build (cmake/mingw-w64.cmake) is the one run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
