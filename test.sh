#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#
# The engine is built twice from one source tree: natively for x86-64 (the default build) and
# for i386. Both builds' tests run, each with the sanitizers:
#   native   the 64-bit tests built by clang with AddressSanitizer, UndefinedBehaviorSanitizer, the
#            leak checker and the function sanitizer, which checks that every bound operation and
#            callback is called through the type it has (build/asan), and the optimised engine,
#            tools, examples and benchmarks (build/release, by the default compiler)
#   i386     the 32-bit tests with AddressSanitizer and UndefinedBehaviorSanitizer (build/i386), run
#            through scripts/run32.sh where the kernel cannot run 32-bit programs; where it can, the
#            core, file, driver, render and sound programs run a second time under qemu
#   tsan     the worker pool's, the platform threads', the scenes' and the worlds' threaded tests
#            with ThreadSanitizer (build/tsan; only their test programs are built, not the engine)
#   fuzz     every fuzz target, coverage-guided, for VK_FUZZSECONDS seconds (default 10) each
#            (build/fuzz, scripts/fuzz.sh, which builds the fuzz programs only); a finding fails the
#            run and is kept as a regression input
#   windows  the engine and its tests cross-built for 64-bit Windows with mingw-w64 and run under
#            Wine (build/windows, scripts/test-windows.sh); with VK_WINDOWS_I686=1 the 32-bit
#            Windows build is compiled too
# The sanitizer builds (asan, i386, tsan) compile their test programs on a precompiled
# GoogleTest and test header (VK_TESTPCH); the Windows build compiles them without it, so a source
# that leans on the header's includes still fails somewhere; it is also the build that compiles the
# tests with the default compiler (g++ for mingw-w64), the native sanitizer build using clang.
# With arguments, only the named parts run (for example: ./test.sh native tsan).
# With VK_PRUNEBUILDS=1 (set by .ci/run) each part's build folders are removed once the part has
# passed, so that a run needs the disk of its largest part only (the sanitized trees are large).
set -euo pipefail
cd "$(dirname "$0")"

parts=("$@")
if [ "${#parts[@]}" -eq 0 ]; then parts=(native i386 tsan fuzz windows); fi

bash scripts/install-deps.sh
# VK_JOBS: the build and test jobs (a shared machine may want fewer than its cores).
jobs=${VK_JOBS:-$(nproc)}

# Configures and builds one tree (only the targets listed in $targets when it is set); a folder
# configured for another target (an older checkout's i386 build/asan, say) is started afresh.
configure() {
  local dir=$1
  shift
  local toolchain=""
  for a in "$@"; do
    case $a in -DCMAKE_TOOLCHAIN_FILE=*) toolchain=${a#-DCMAKE_TOOLCHAIN_FILE=} ;; esac
  done
  bash scripts/checkbuild.sh "$dir" "$toolchain"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
}

# A test that fails is run once more before the run fails: the shared virtual display and Wine's
# start-up can refuse a window or a program start now and then on a loaded machine (a failure that
# comes back fails the run; the first one's output stays in the log).
repeat=(--repeat until-pass:2)

runtests() {
  # Tests that open a window run on a virtual display.
  bash scripts/with-xvfb.sh ctest --test-dir "$1" -j "$jobs" "${repeat[@]}" --output-on-failure --timeout 600
}

# The i386 programs named by VK_QEMU_PROGRAMS (by default those of the core, file, driver, render
# and sound folders) under qemu's user-mode emulator, with short fuzz loops; further settings of
# the run may stand before the call (VK_QEMU_MESA=0). A program takes several times as long under
# the emulator (the driver program some ten minutes on a loaded machine): a longer timeout.
qemuprograms=${VK_QEMU_PROGRAMS:-core|file|driver|render|sound}
# Beside them, the end-to-end runs whose printed results must be the 64-bit build's (one stored
# expected output for both), and the targets that build them.
qemuendtoend="engine.stairswalk"
qemuendtoendtargets="stairswalk_app"
runqemu() {
  local runs=${qemuendtoend:+|$qemuendtoend}
  VK_RUN32_MODE=qemu VK_FUZZROUNDS=${VK_QEMU_FUZZROUNDS:-2000} bash scripts/with-xvfb.sh ctest \
    --test-dir build/i386 -j "$jobs" "${repeat[@]}" --output-on-failure --timeout 1800 -R "^(${qemuprograms}${runs})\$"
}

# The build folders of a part.
partdirs() {
  case $1 in
    native) echo build/asan build/release ;;
    i386 | tsan | fuzz | windows) echo "build/$1" ;;
  esac
}

# Each part says how long it took (install, build and tests).
partdone() {
  echo "test.sh: part $part passed in $((SECONDS - partstart)) s"
}

previous=""
for part in "${parts[@]}"; do
  if [ "${VK_PRUNEBUILDS:-0}" = 1 ] && [ -n "$previous" ]; then
    # shellcheck disable=SC2046
    rm -rf $(partdirs "$previous")
  fi
  previous=$part
  partstart=$SECONDS
  case $part in
    native)
      # One sanitized build for both checks: the address, undefined-behaviour and leak checks of every
      # test with the full fuzz rounds, and clang's function sanitizer on every call of a bound
      # operation or callback.
      CC=clang CXX=clang++ configure build/asan -DCMAKE_BUILD_TYPE=Debug -DVK_LINEDEBUG=ON -DVK_SANITIZE=ON -DVK_FUNCSAN=ON \
        -DVK_BUILD_BENCH=OFF -DVK_TESTPCH=ON
      configure build/release -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_TESTS=OFF
      # The mesh converters and the tests that run them need assimp's library: say when the build
      # found none (those tests are then left out or take their kept conversions).
      if ! grep -q '^VK_TOOLS_ASSIMP:FILEPATH=/' build/asan/CMakeCache.txt; then
        echo "test.sh: assimp's library was not found: the mesh converters are not built and their tests are left out"
      fi
      runtests build/asan
      ;;
    i386)
      i386flags=(-DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DCMAKE_BUILD_TYPE=Debug -DVK_LINEDEBUG=ON -DVK_SANITIZE=ON
        -DVK_BUILD_BENCH=OFF -DVK_TESTPCH=ON)
      if [ "${VK_RUN32_MODE:-}" = qemu ] || ! build/.run32-probe >/dev/null 2>&1; then
        # The kernel cannot run 32-bit programs: they run under qemu's user-mode emulator, where a
        # sanitized program's start is slow. There the programs named by VK_QEMU_PROGRAMS and the
        # runs named by qemuendtoend run, and only they are built; the others run on kernels that
        # run 32-bit programs, and all of them on the 64-bit build.
        echo "test.sh: i386 under qemu: only the programs '$qemuprograms' and the runs '$qemuendtoend' are built and run; the others run on kernels that run 32-bit programs"
        targets="$(tr '|' '\n' <<<"$qemuprograms" | sed 's/^/tests_/' | tr '\n' ' ')$qemuendtoendtargets" \
          configure build/i386 "${i386flags[@]}"
        runqemu
        partdone
        continue
      fi
      configure build/i386 "${i386flags[@]}"
      # The fuzz loops ran their full rounds in the native part; here, where the 32-bit programs may
      # run under an emulator, a fifth of them checks the 32-bit paths.
      VK_FUZZROUNDS=${VK_FUZZROUNDS:-20000} runtests build/i386
      # Where the kernel ran them itself, the programs of the core, file, driver, render and sound
      # folders run once more under qemu, so that the emulated path stays tested (with short fuzz
      # loops: their rounds ran above; and without the Mesa-backed tests, which drew above and take
      # long under the emulator); VK_QEMU_PROGRAMS names others.
      if [ "${VK_RUN32_MODE:-}" != qemu ] && build/.run32-probe >/dev/null 2>&1; then qemuendtoend= VK_QEMU_MESA=0 runqemu; fi
      ;;
    tsan)
      targets="tests_core tests_driver tests_eng3d tests_world" configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DVK_LINEDEBUG=ON -DVK_TSAN=ON \
        -DVK_BUILD_BENCH=OFF -DVK_TESTPCH=ON
      # Some kernels lay memory out where this ThreadSanitizer cannot start: then the tests run
      # with address randomisation off, and where even that is not allowed they are skipped
      # (they ran under AddressSanitizer in the native part).
      if build/tsan/tests/tests_core --gtest_list_tests >/dev/null 2>&1; then
        runtests build/tsan
      elif setarch "$(uname -m)" -R build/tsan/tests/tests_core --gtest_list_tests >/dev/null 2>&1; then
        setarch "$(uname -m)" -R bash scripts/with-xvfb.sh ctest --test-dir build/tsan -j "$jobs" "${repeat[@]}" --output-on-failure --timeout 600
      else
        echo "test.sh: ThreadSanitizer cannot start on this kernel; the thread tests are skipped"
      fi
      ;;
    fuzz)
      bash scripts/fuzz.sh all "${VK_FUZZSECONDS:-10}"
      ;;
    windows)
      VK_JOBS=$jobs bash scripts/test-windows.sh build/windows
      ;;
    *)
      echo "test.sh: unknown part '$part' (native, i386, tsan, fuzz, windows)" >&2
      exit 2
      ;;
  esac
  partdone
done
if [ "${VK_PRUNEBUILDS:-0}" = 1 ] && [ -n "$previous" ]; then
  # shellcheck disable=SC2046
  rm -rf $(partdirs "$previous")
fi
