#!/bin/bash
# Plays the demo with its recorded input in one window kind, with SDL's disk audio driver, and
# checks what it did:
#   demo.sh KIND TOLERANCE REFERENCE.png APPLICATION [RUNNER...]
# The program must exit 0 after its 120 frames with no leak report; the frame 60 it saved must
# match the reference within TOLERANCE per channel (8-bit values; 0 is exact); the captured
# audio must hold the sound of the space bar (pressed at frame 30), far louder than the music,
# which alone stays below a peak of 2,000.
set -u
kind=$1
tolerance=$2
reference=$3
application=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The engine runs in the folder of its executable: a link (or a copy) of its own keeps the runs
# apart.
name=demo-app
case $application in *.exe) name=demo-app.exe ;; esac
ln "$application" "$work/$name" 2>/dev/null || cp "$application" "$work/$name"
if [ "$name" = demo-app.exe ]; then
  # The "d3d9" kind's 640 by 480 mode is listed in a virtual desktop.
  if [ "$kind" = d3d9 ]; then bash "$here/winedesktop.sh" "$@"; fi
  # The Windows build under Wine plays through DirectSound into ALSA: the HOME it is given makes
  # the default device a file of 16-bit samples.
  cat >"$work/.asoundrc" <<EOF
pcm.!default { type plug; slave { pcm "capture"; format S16_LE } }
pcm.capture { type file; slave.pcm "null"; file "$work/audio.raw"; format "raw" }
EOF
  out=$(HOME="$work" "$@" "$work/$name" "$kind,play" 2>&1)
else
  # Mesa's rasterizer runs on the calling thread: its worker threads, still live at exit, make the
  # leak checker's thread stop fault on machines with few processors.
  out=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" LP_NUM_THREADS=0 "$@" "$work/$name" "$kind,play" \
    2>&1)
fi
rc=$?
printf '%s\n' "$out"
fail() {
  echo "demo.sh ($kind): $*" >&2
  exit 1
}
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "Memory block" <<<"$out" && fail "leak report"
grep -q "demo: frames drawn.*120" <<<"$out" || fail "the demo did not draw its 120 frames"
grep -q "demo: sound at frame.*30" <<<"$out" || fail "the space bar did not play the sound"
grep -q "demo: frame time" <<<"$out" || fail "no frame time printed"
[ -s "$work/demo-frame60.rgb565" ] || fail "no frame 60 saved"
/usr/bin/python3 "$here/demo_compare.py" "$work/demo-frame60.rgb565" "$reference" "$tolerance" || fail "frame 60 differs"
[ -s "$work/audio.raw" ] || fail "no audio captured"
/usr/bin/python3 - "$work/audio.raw" <<'PY' || fail "the captured audio is silent"
import sys
import numpy as np
samples = np.abs(np.fromfile(sys.argv[1], dtype="<i2").astype(np.int32))
loud = int((samples > 8000).sum())
print(f"demo.sh: audio peak {samples.max() if samples.size else 0}, {loud} samples above 8000")
sys.exit(0 if loud >= 1000 else 1)
PY
echo "demo.sh ($kind): passed"
