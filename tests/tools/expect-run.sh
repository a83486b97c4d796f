#!/bin/bash
# Runs a command and checks its exit code and that its output holds a pattern:
#   expect-run.sh EXITCODE PATTERN COMMAND [ARGUMENT...]
expected=$1
pattern=$2
shift 2
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ "$rc" -ne "$expected" ]; then
  echo "expect-run: exit code $rc, expected $expected" >&2
  exit 1
fi
if ! grep -q -- "$pattern" <<<"$out"; then
  echo "expect-run: no line matches: $pattern" >&2
  exit 1
fi
if grep -q "Memory block" <<<"$out"; then
  echo "expect-run: leak report" >&2
  exit 1
fi
