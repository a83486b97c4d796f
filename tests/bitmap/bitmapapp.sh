#!/bin/bash
# Runs the bitmap application and compares what it prints, from its "name" line on, with the
# expected text (the wrappers' source lines and the debugger's class addresses masked); the run must end with exit code 0 and without a leak report:
#   bitmapapp.sh EXPECTED COMMAND [ARGUMENT...]
expected=$1
shift
out=$(bash "$(dirname "$0")/../tools/expect-run.sh" 0 "sizex of null" "$@")
rc=$?
printf '%s\n' "$out"
[ "$rc" -eq 0 ] || exit 1
printf '%s\n' "$out" | sed -n '/^name/,$p' | sed -E 's/(Error C line:)[0-9]+/\1#/; s/0x[0-9a-f]{8}/0x......../g' | diff -u "$expected" -
