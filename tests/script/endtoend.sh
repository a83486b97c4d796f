#!/bin/bash
# Runs the end-to-end program and compares what it prints, from its first line on and with
# addresses masked, with the expected text:
#   endtoend.sh EXPECTED COMMAND [ARGUMENT...]
expected=$1
shift
out=$(bash "$(dirname "$0")/../tools/expect-run.sh" 0 "getvarint 0: 1" "$@")
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || exit 1
printf '%s\n' "$out" | sed -n '/^line: /,$p' | sed -E 's/0x[0-9a-f]{8}/0x......../g' | diff -u "$expected" -
