#!/bin/bash
# Runs the base level's end-to-end program (fixtures/baselevel/baselevel.txt, appended with its
# level to a copy of the engine) in one display kind and checks what it did:
#   baselevel.sh KIND EXPECTED.txt APPLICATION [RUNNER...]
# The program must exit 0 with no leak report, no execution error and no error line; the lines
# it printed (its own "baselevel:" lines and the level's status print; the display kind, the quit
# value and the frame count left out, and checked apart) must be the "line" entries of EXPECTED.txt in order; the frame 30 it saved must match the
# entry "frame" (cksum and size). The frame is the software renderer's draw buffer in "console"
# and "gdi", and what the "opengl1" window (or under Wine the "d3d9" one) shows, read back: the
# same pixels.
set -u
kind=$1
expected=$2
application=$3
shift 3

work=$(mktemp -d)
trap '[ -n "${BASELEVEL_KEEP:-}" ] || rm -rf "$work"' EXIT
name=baselevel-app
case $application in *.exe) name=baselevel-app.exe ;; esac
ln "$application" "$work/$name" 2>/dev/null || cp "$application" "$work/$name"
here=$(cd "$(dirname "$0")" && pwd)
cd "$work" || exit 1
# Under Wine the "d3d9" kind's 640 by 480 mode is listed in a virtual desktop; the sound goes to
# ALSA's null device.
if [ "$name" = baselevel-app.exe ]; then
  if [ "$kind" = d3d9 ]; then bash "$here/winedesktop.sh" "$@"; fi
  printf 'pcm.!default { type plug; slave { pcm "null"; format S16_LE } }\n' >"$work/.asoundrc"
  export HOME="$work"
fi
fail() {
  echo "baselevel.sh ($kind): $*" >&2
  exit 1
}
out=$(LP_NUM_THREADS=0 "$@" "$work/$name" "$kind" 2>&1)
rc=$?
# A Windows program's lines end with CR LF.
out=${out//$'\r'/}
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "Memory block" <<<"$out" && fail "leak report"
grep -qi "execution error\|error:" <<<"$out" && fail "an error was reported"
grep -q "baselevel: display kind.*$kind" <<<"$out" || fail "not run in a $kind display"
# The program's lines and the status print, as they were printed.
got=$(sed -n '/^baselevel: shadows/,$p' <<<"$out" | grep -v '^$' | grep -v 'baselevel: quit value\|baselevel: frames')
want=$(sed -n 's/^line //p' "$expected")
diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || fail "the printed lines differ from $expected"
# The level's own program quits it with 3 at its frame 50.
grep -qx "baselevel: quit value: 3" <<<"$out" || fail "the level's program did not quit with 3"
grep -qx "baselevel: frames: 50" <<<"$out" || fail "the level did not quit at frame 50"
[ -s "$work/baselevel-frame30.rgb565" ] || fail "no frame 30 saved"
frame=$(sed -n 's/^frame //p' "$expected")
crc=$(cksum <"$work/baselevel-frame30.rgb565")
[ "$crc" = "$frame" ] || fail "frame 30 differs from the reference (cksum $crc, expected $frame)"
echo "baselevel.sh ($kind): passed"
