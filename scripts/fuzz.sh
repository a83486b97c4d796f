#!/usr/bin/env bash
# fuzz.sh TARGET SECONDS: builds the fuzz targets (clang, coverage-guided, with AddressSanitizer,
# UndefinedBehaviorSanitizer and the leak checker; build/fuzz) and runs one of them for SECONDS,
# starting from its seed corpus (tests/fuzz/corpus/TARGET) and growing a working corpus in
# build/fuzz/corpus/TARGET. TARGET "all" runs every target for SECONDS each, as many at once as
# there are processors. An input that fails becomes a regression input under
# tests/fuzz/regressions/TARGET (replayed by the tests of every build) and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
dir=build/fuzz

targets=$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/^fuzz_//;s/\.cpp$//')
if [ "$target" != all ]; then
  if ! grep -qx "$target" <<<"$targets"; then
    echo "fuzz.sh: no target '$target' (tests/fuzz/fuzz_*.cpp)" >&2
    exit 2
  fi
  targets=$target
fi

bash scripts/checkbuild.sh "$dir" ""
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVK_LINEDEBUG=ON -DVK_FUZZ=ON -DVK_BUILD_TESTS=OFF \
  -DVK_BUILD_BENCH=OFF >/dev/null
# Only the fuzzing program (every target in one, and the engine it links) is built; fuzz_<target>
# beside it is a link to it that fuzzes that target.
cmake --build "$dir" -j "$(nproc)" --target fuzz_all >/dev/null

# The fuzzer's random seed: fixed by default, so a run finds the same inputs on every machine;
# VK_FUZZ_SEED=0 lets the fuzzer pick one.
seed=${VK_FUZZ_SEED:-1}

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0

# Runs one target; 0 when nothing was found.
runone() {
  local t=$1 work=$dir/corpus/$1 findings=$dir/findings/$1
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  local log=$dir/findings/$t.log
  # Standard output (the engine's own error lines) is closed: the fuzzer's report is on stderr.
  if "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -seed="$seed" -timeout=25 -rss_limit_mb=3072 -close_fd_mask=1 \
    -artifact_prefix="$findings/" "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz $t: $(grep -Eo '^Done [0-9]+ runs in [0-9]+ second' "$log" | head -1 | sed 's/^Done //;s/ second/ s/')"
    return 0
  fi
  echo "fuzz $t: FAILED"
  grep -E "ERROR|SUMMARY|fuzz $t|Test unit written" "$log" | head -20 || true
  mkdir -p "tests/fuzz/regressions/$t"
  # The inputs that failed (not the slow ones, which the fuzzer keeps beside them).
  for f in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*; do
    [ -f "$f" ] && cp "$f" "tests/fuzz/regressions/$t/" && echo "fuzz $t: regression input tests/fuzz/regressions/$t/$(basename "$f")"
  done
  return 1
}

if [ "$target" != all ]; then
  runone "$target"
  exit $?
fi

status=0
pids=()
for t in $targets; do
  runone "$t" &
  pids+=($!)
  # As many targets at once as there are processors.
  if [ "${#pids[@]}" -ge "$(nproc)" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
