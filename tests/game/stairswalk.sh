#!/bin/bash
# Runs the stairs walk (fixtures/stairswalk/walk.txt, appended with its level to a copy of the
# engine) in console mode and checks what it printed:
#   stairswalk.sh EXPECTED.txt STAIRS.obj APPLICATION [RUNNER...]
# The program must exit 0 with no leak report, no execution error and no error line. Its own
# lines (all but the poses) must be the "line" entries of EXPECTED.txt in order, and the cksum of
# its pose lines the entry "poses": the 64-bit and the 32-bit engine, and the level converted by
# either converter, must print the same walk. Every actor must end on the landing (x 220 or more,
# standing at y 60) with no order left; the wall must hold walkers back; and no pose may stand
# under a floor or nearer than the walker's radius (10) to a wall of STAIRS.obj (stairscheck.py,
# numpy on the OBJ's triangles).
set -u
expected=$(realpath "$1")
obj=$(realpath "$2")
application=$(realpath "$3")
shift 3

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap '[ -n "${STAIRSWALK_KEEP:-}" ] || rm -rf "$work"' EXIT
name=stairswalk-app
ln "$application" "$work/$name" 2>/dev/null || cp "$application" "$work/$name"
cd "$work" || exit 1
fail() {
  echo "stairswalk.sh: $*" >&2
  exit 1
}
"$@" "$work/$name" console >"$work/out.txt" 2>&1
rc=$?
sed -i 's/\r$//' "$work/out.txt"
grep -v '^P: ' "$work/out.txt"
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "Memory block" "$work/out.txt" && fail "leak report"
grep -qi "execution error\|error:" "$work/out.txt" && fail "an error was reported"

# The program's own lines, from the install on, as they were printed.
got=$(sed -n '/^stairswalk: install/,$p' "$work/out.txt" | grep -v '^P: ' | grep -v '^$')
want=$(sed -n 's/^line //p' "$expected")
diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || fail "the printed lines differ from $expected"
grep '^P: ' "$work/out.txt" | sed 's/^P: //' >"$work/poses.txt"
poses=$(cksum <"$work/poses.txt")
[ "$poses" = "$(sed -n 's/^poses //p' "$expected")" ] || fail "the poses differ from $expected (cksum $poses)"

# Every walker on the landing with its orders done.
awk '/^stairswalk: actor / {
       n++
       if ($4 < 220 || $5 != "60.00000" || $8 != 0) { print "stairswalk.sh: not on the landing: " $0; bad = 1 }
     }
     END { if (n != 32) { print "stairswalk.sh: " n " actors ended, not 32"; bad = 1 } exit bad }' "$work/out.txt" ||
  fail "the walk did not end on the landing"
# The wall holds the walkers west of it back while the first order lasts (a frame's move of 2
# along x cut below 1).
held=$(awk '{ k = $2; if ($1 < 220 && $3 < 0 && (k in x) && $3 - x[k] < 1) n++; x[k] = $3 } END { print n + 0 }' \
  "$work/poses.txt")
[ "$held" -gt 500 ] || fail "the wall held walkers back in $held poses only"

# No pose under a floor or in a wall of the OBJ (quads cut into two triangles).
{
  echo "R 9.999 40"
  awk '$1 == "v" { v[++nv] = $2 " " $3 " " $4 }
       $1 == "f" { for (i = 3; i < NF; i++) print "T " v[$2 + 0] " " v[$i + 0] " " v[$(i + 1) + 0] }' "$obj"
  awk '{ print "P " $0 }' "$work/poses.txt"
} >"$work/check.txt"
/usr/bin/python3 "$here/../tools/stairscheck.py" "$work/check.txt" "$work/faults.txt" || fail "stairscheck.py failed"
if [ "$(cat "$work/faults.txt")" != "poses 13440" ]; then
  head -10 "$work/faults.txt" >&2
  fail "poses under a floor or inside a wall (or not 13440 poses)"
fi
echo "stairswalk.sh: passed ($held poses held by the wall)"
