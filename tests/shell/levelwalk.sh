#!/bin/bash
# Runs one of the level-walk programs (fixtures/levelwalk/NAME.txt, appended with the base level
# and its files to a copy of the engine) in one display kind and checks what it did:
#   levelwalk.sh NAME KIND EXPECTED.txt APPLICATION [RUNNER...]
# The program must exit 0 with no leak report, no execution error and no error line, and print
# "NAME: display kind" with the kind; its other "NAME:" lines must be the "line" entries of
# EXPECTED.txt in order, and each file it saved the "frame FILE CKSUM SIZE" entry of its name.
# Every kind's frames are the software renderer's draw buffer (read back from the window in
# "opengl1" and "d3d9"), so one file of expected frames holds for all of them.
set -u
program=$1
kind=$2
expected=$(realpath "$3")
application=$4
shift 4

work=$(mktemp -d)
trap '[ -n "${LEVELWALK_KEEP:-}" ] || rm -rf "$work"' EXIT
name=$program-app
case $application in *.exe) name=$program-app.exe ;; esac
ln "$application" "$work/$name" 2>/dev/null || cp "$application" "$work/$name"
here=$(cd "$(dirname "$0")" && pwd)
cd "$work" || exit 1
# Under Wine the "d3d9" kind's 640 by 480 mode is listed in a virtual desktop; the sound goes to
# ALSA's null device.
case $name in *.exe)
  if [ "$kind" = d3d9 ]; then bash "$here/winedesktop.sh" "$@"; fi
  printf 'pcm.!default { type plug; slave { pcm "null"; format S16_LE } }\n' >"$work/.asoundrc"
  export HOME="$work"
  ;;
esac
fail() {
  echo "levelwalk.sh ($program, $kind): $*" >&2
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
grep -q "^$program: display kind.*$kind" <<<"$out" || fail "not run in a $kind display"
got=$(grep "^$program: " <<<"$out" | grep -v "^$program: display kind")
want=$(sed -n 's/^line //p' "$expected")
diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || fail "the printed lines differ from $expected"
while read -r file sum size; do
  [ -s "$work/$file" ] || fail "no $file saved"
  crc=$(cksum <"$work/$file")
  [ "$crc" = "$sum $size" ] || fail "$file differs from the reference (cksum $crc, expected $sum $size)"
done < <(sed -n 's/^frame //p' "$expected")
echo "levelwalk.sh ($program, $kind): passed"
