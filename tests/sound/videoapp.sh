#!/bin/bash
# Runs the video application in a "gdi" window and checks the pictures it saved:
#   videoapp.sh APPLICATION FRAMEDIR [RUNNER...]
# It must exit 0 without a leak report; each saved picture must equal, pixel for pixel, the frame
# its video ended on, centred in the window or zoomed to the whole of it.
set -u
application=$1
frames=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  echo "videoapp.sh: no X display, skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The engine saves into the folder of its executable: a link (or a copy) of its own.
ln "$application" "$work/video-app" 2>/dev/null || cp "$application" "$work/video-app"
out=$(SDL_AUDIODRIVER=dummy "$@" "$work/video-app" 2>&1)
rc=$?
printf '%s\n' "$out"
fail() {
  echo "videoapp.sh: $*" >&2
  exit 1
}
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "Memory block" <<<"$out" && fail "leak report"
grep -q "played" <<<"$out" || fail "the program did not get to its end"
/usr/bin/python3 - "$work" "$frames" <<'PY' || fail "a picture differs"
import sys
import numpy as np
work, frames = sys.argv[1], sys.argv[2]
W, H, w, h = 320, 240, 160, 120
def load(path, width, height):
    p = np.fromfile(path, dtype="<u2")
    if p.size != width * height:
        sys.exit(f"videoapp: {path} holds {p.size} pixels")
    return p.reshape(height, width)
bad = 0
for shot, frame, zoomed in (("centred", 5, False), ("zoomed", 5, True), ("short", 2, False)):
    picture = load(f"{frames}/frame{frame}.rgb565", w, h)
    if zoomed:
        expected = picture.repeat(2, axis=0).repeat(2, axis=1)
    else:
        expected = np.zeros((H, W), dtype=np.uint16)
        expected[(H - h) // 2:(H - h) // 2 + h, (W - w) // 2:(W - w) // 2 + w] = picture
    got = load(f"{work}/video-{shot}.rgb565", W, H)
    differ = int((got != expected).sum())
    print(f"videoapp: {shot} (frame {frame}): {differ} pixels differ")
    bad += differ != 0
sys.exit(1 if bad else 0)
PY
echo "videoapp.sh: passed"
