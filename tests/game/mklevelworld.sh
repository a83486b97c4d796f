#!/bin/bash
# mklevel --world with damaged and sound world files:
#   mklevelworld.sh LEVEL.txt [RUNNER] MKLEVEL
# Each damaged file must be refused with exit code 1 and its line; a sound one gets the level as
# its one USER chunk, an older USER chunk dropped.
set -u
level=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "mklevelworld.sh: $*" >&2
  exit 1
}
# name|bytes (printf form)|the line expected ("" for a sound file)
cases=(
  'not a chunk|XXXXXXXXXXXX|not a world file (WRLD)'
  'shorter than a header|WRL|not a world file (WRLD)'
  'size other than the file|WRLD\x20\x00\x00\x00VERS|the WRLD chunk'"'"'s size is not the file'"'"'s'
  'sub-chunk header cut short|WRLD\x0c\x00\x00\x00VERS|a chunk header is cut short at byte 8'
  'sub-chunk beyond the file|WRLD\x10\x00\x00\x00VERS\x64\x00\x00\x00|a chunk'"'"'s size runs outside the file at byte 8'
  'sub-chunk smaller than its header|WRLD\x10\x00\x00\x00VERS\x04\x00\x00\x00|a chunk'"'"'s size runs outside the file at byte 8'
  'huge sub-chunk size|WRLD\x10\x00\x00\x00VERS\xff\xff\xff\xff|a chunk'"'"'s size runs outside the file at byte 8'
  'empty world|WRLD\x08\x00\x00\x00|'
  'older USER chunk|WRLD\x1c\x00\x00\x00VERS\x0c\x00\x00\x00\x88\x13\x00\x00USER\x08\x00\x00\x00|'
)
for c in "${cases[@]}"; do
  IFS='|' read -r what bytes want <<<"$c"
  printf "$bytes" >"$work/in.wld"
  rm -f "$work/out.wld"
  out=$("$@" --world "$work/in.wld" "$level" "$work/out.wld" 2>&1)
  rc=$?
  if [ -n "$want" ]; then
    [ "$rc" -eq 1 ] || fail "$what: exit code $rc"
    grep -qF "mklevel: $work/in.wld: $want" <<<"$out" || fail "$what: no line '$want' in: $out"
    [ -e "$work/out.wld" ] && fail "$what: a level was written"
  else
    [ "$rc" -eq 0 ] || fail "$what: exit code $rc: $out"
    size=$(stat -c %s "$work/out.wld")
    head -c 4 "$work/out.wld" | grep -q WRLD || fail "$what: not a WRLD chunk"
    [ "$(od -An -tu4 -j4 -N4 "$work/out.wld" | tr -d ' ')" = "$size" ] || fail "$what: the WRLD size is not the file's"
    [ "$(grep -aoF USER "$work/out.wld" | wc -l)" = 1 ] || fail "$what: not one USER chunk"
    grep -aqF BASE "$work/out.wld" || fail "$what: the level is missing"
  fi
  echo "mklevelworld.sh: $what: passed"
done
