#!/bin/bash
# The terminal end to end: the engine runs a program that starts the interactive terminal in console
# mode, and reads the commands below from standard input in a fresh directory.
#   terminal.sh EXPECTEDHELP ENGINE... PROGRAM
help=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'hello\n' > a.txt
head -c 1234 /dev/zero > big.bin
mkdir empty
printf '#!/bin/sh\nsleep 0.3\ntouch "$1"\n' > marker.sh
chmod +x marker.sh
declare -A size=([a.txt]=$(stat -c %s a.txt) [big.bin]=$(stat -c %s big.bin))
out=$(printf '%s\n' help 'echo "Hi there"' 'mkdir "sub"' 'cd "sub"' 'mk "f1"' pwd 'cd ".."' ls uname \
  'run "./marker.sh","run.marker"' ls 'exec "./marker.sh","exec.marker"' 'rm "a.txt"' 'rmdir "empty"' \
  'foo bar' "$(printf 'x%.0s' $(seq 2000))" 'echo "still reading"' exit 'echo "after exit"' | "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
# Prompts stand before the line that follows them.
lines=$(sed 's/^\(> \)*//' <<<"$out")
fail() {
  echo "terminal: $*" >&2
  exit 1
}
has() { grep -qxF -- "$1" <<<"$lines"; }
[ "$rc" -eq 0 ] || fail "exit code $rc"
grep -q "Memory block" <<<"$out" && fail "leak report"
diff <(sed -n '/^Usage$/,/^other ->/p' <<<"$lines") "$help" || fail "help text differs"
has "Hi there" || fail "echo"
grep -q ":$work/sub/\?$" <<<"$lines" || fail "pwd does not end with $work/sub"
[ -d sub ] && [ -f sub/f1 ] && [ ! -s sub/f1 ] || fail "mkdir, cd or mk"
for f in a.txt big.bin; do
  has "$(printf '%-59s%s' "$f" "${size[$f]}")" || fail "ls line of $f"
done
has "$(printf '%-59s%s' sub '<dir>')" || fail "ls line of sub"
has "Machine name: linuxx86" || fail "uname machine"
date=$(printf '0x%08x' $(( $(date +%Y) << 16 | 10#$(date +%m) << 8 | 10#$(date +%d) )))
has "Date: $date" || fail "uname date, expected $date"
has "$(printf '%-59s%s' run.marker 0)" || fail "run did not wait for its program"
for i in $(seq 50); do [ -f exec.marker ] && break; sleep 0.1; done
[ -f exec.marker ] || fail "exec"
[ ! -e a.txt ] || fail "rm"
[ ! -e empty ] || fail "rmdir"
has "Unknown command: foo bar" || fail "unknown line"
# A line longer than a text is cut at 511 characters, and the next line is read whole.
has "Unknown command: $(printf 'x%.0s' $(seq 494))" || fail "long line"
has "still reading" || fail "the line after a long one"
has "after exit" && fail "a line after exit ran"
has "terminal: done" || fail "the program did not go on after the terminal"
exit 0
