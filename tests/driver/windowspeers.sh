#!/usr/bin/env bash
# windowspeers.sh PROGRAM...: runs the Windows driver tests' socket case (PROGRAM, a Windows test
# program with its runner) against two python3 peers on the host's loopback: one listens for the
# engine, one dials the engine. Passes when the engine's case and both peers do.
set -euo pipefail
peer=$(dirname "$0")/../tools/socketpeer.py
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
ports=$(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(",".join(str(x.getsockname()[1]) for x in s))')
python3 "$peer" server "${ports%,*}" 1048576 29 11 >"$out/listening" 2>&1 &
listening=$!
python3 "$peer" client "${ports#*,}" 1048576 29 11 >"$out/dialling" 2>&1 &
dialling=$!
rc=0
MORVELANVK_PEERPORTS=$ports "$@" --gtest_brief=1 --gtest_filter=WindowsPlatform.SocketsExchangeWithPython3PeersOnTheHost || rc=1
wait "$listening" || rc=1
wait "$dialling" || rc=1
echo "listening peer: $(cat "$out/listening")"
echo "dialling peer: $(cat "$out/dialling")"
exit $rc
