#!/bin/bash
# The engine with an archive or a program named on its command line, from a folder other than the
# executable's: each row gives the name, the exit code and a pattern of the output.
#   namedarchive.sh HELLO.mvk NOINIT.mvk HELLO.pex ENGINE [RUNNER...]
# HELLO.mvk holds the hello example as a packaged application ("init.pec", "mvkinfo/mvk2.fld",
# "mvkinfo/icon.mtd", signed), NOINIT.mvk only a text file. A packaged application shows its launch
# window: xdotool clicks its "Launch" once the runner has printed what the window shows. A damaged copy of
# HELLO.mvk is made twice: cut in the middle, and with one byte of its deciphered-on-load directory
# flipped.
set -u
hello=$(realpath "$1")
noinit=$(realpath "$2")
program=$(realpath "$3")
engine=$(realpath "$4")
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/caller/apps"
cd "$work/caller"
cp "$hello" apps/hello.mvk
cp "$hello" "my game.mvk"
cp "$program" apps/hello.pex
cp "$noinit" noinit.mvk
# Names with spaces that need no launch window (which is clicked in the Linux build only).
cp "$program" "my hello.pex"
cp "$noinit" "my empty.mvk"
echo "this is not an archive" >text.mvk
size=$(stat -c %s "$hello")
head -c $((size / 2)) "$hello" >trunc.mvk
# The enciphered directory is the archive's last chunk ("SARR"): a byte in the middle of its data.
python3 - "$hello" flipped.mvk <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.rindex(b"SARR")
size = int.from_bytes(data[at + 4:at + 8], "little")
data[at + 8 + size // 2] ^= 0x5a
open(sys.argv[2], "wb").write(data)
PY

failed=0
row() {
  local expected=$1 pattern=$2 name=$3
  local out rc
  out=$("${@:4}" "$engine" "$name" 2>&1 </dev/null)
  rc=$?
  if [ "$rc" -ne "$expected" ] || ! grep -q -- "$pattern" <<<"$out" || grep -q "Memory block" <<<"$out"; then
    printf 'FAILED  %-22s exit %s (expected %s), wanted "%s" in:\n%s\n' "$name" "$rc" "$expected" "$pattern" "$out"
    failed=1
  else
    printf 'ok      %-22s exit %s  %s\n' "$name" "$rc" "$(grep -m1 -- "$pattern" <<<"$out")"
  fi
}

# The engine's window, and a click on the launch window's "Launch" in it (the window's client is
# 514 by 172 pixels, centred under a title of 20, with borders of 4; the button's corner at 4, 144
# of the client). Clicks repeat until the engine has ended: one that comes before the window's
# event pass waits is not seen; under the sanitizers a slow machine can take two minutes to meet
# one, so the clicks go on for about four.
clicklaunch() {
  local log=$1 pid=$2 w WIDTH HEIGHT
  for _ in $(seq 1000); do
    kill -0 "$pid" 2>/dev/null || return 0
    if grep -q "Signed application:" "$log"; then
      # The engine's own window (by its process; under a runner such as Wine, by its title).
      w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
      [ -n "$w" ] || w=$(xdotool search --onlyvisible --name "^Morvelan Vk$" 2>/dev/null | head -n 1)
      if [ -n "$w" ]; then
        eval "$(xdotool getwindowgeometry --shell "$w")"
        xdotool mousemove --window "$w" $(((WIDTH - 514) / 2 + 4 + 4 + 16)) $(((HEIGHT - 192) / 2 + 20 + 144 + 6)) \
          click 1 >/dev/null 2>&1
      fi
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
}

launchrow() {
  local expected=$1 pattern=$2 name=$3
  local out rc log="$work/launch.log"
  if ! command -v xdotool >/dev/null || [ -z "${DISPLAY:-}" ]; then
    printf 'skipped %-22s (no xdotool or display to click "Launch" with)\n' "$name"
    return
  fi
  # Under Wine the launch window's output and window are not reached in time to click: the Linux
  # build's run of this row stands for both.
  case $engine in *.exe)
    printf 'skipped %-22s (the launch window is clicked in the Linux build)\n' "$name"
    return ;;
  esac
  "${@:4}" "$engine" "$name" >"$log" 2>&1 </dev/null &
  local pid=$!
  clicklaunch "$log" "$pid"
  wait "$pid"
  rc=$?
  out=$(cat "$log")
  if [ "$rc" -ne "$expected" ] || ! grep -q -- "$pattern" <<<"$out" || ! grep -q "Signed application: yes" <<<"$out" ||
    grep -q "Memory block" <<<"$out"; then
    printf 'FAILED  %-22s exit %s (expected %s), wanted "%s" in:\n%s\n' "$name" "$rc" "$expected" "$pattern" "$out"
    failed=1
  else
    printf 'ok      %-22s exit %s  %s\n' "$name" "$rc" "$(grep -m1 -- "$pattern" <<<"$out")"
  fi
}

e="vk_morvelan_install() error:"
row 1 "$e archive not found: nothere.mvk" nothere.mvk "$@"
row 1 "$e not an archive: .*/caller/text.mvk" text.mvk "$@"
row 1 "$e damaged archive: .*/caller/trunc.mvk" trunc.mvk "$@"
row 1 "$e damaged archive: .*/caller/flipped.mvk" flipped.mvk "$@"
row 1 "$e no init program in archive: .*/caller/noinit.mvk" noinit.mvk "$@"
launchrow 0 "Hello from a pim program" apps/hello.mvk "$@"
launchrow 0 "Hello from a pim program" "my game.mvk" "$@"
row 1 "$e program not found: missing.pex" missing.pex "$@"
row 0 "Hello from a pim program" apps/hello.pex "$@"
row 0 "Hello from a pim program" "my hello.pex" "$@"
row 1 "$e no init program in archive: .*/caller/my empty.mvk" "my empty.mvk" "$@"
exit $failed
