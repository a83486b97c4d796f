#!/usr/bin/env bash
# Runs a Windows program of the mingw-w64 build under Wine: wine-run.sh PREFIX PROGRAM [ARGS...].
# The 64-bit loader is called directly (the "wine" front end may pick a 32-bit loader), Wine's own
# messages are off, and PREFIX (a folder of the build tree) is made at its first use: booted, with
# windows left unmanaged (a window manager's absence would make every window close wait).
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
: "${WINEDEBUG:=-all}"
export WINEDEBUG
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
if [ ! -f "$prefix/.vk-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.vk-ready" ]; then
      # A boot that fails (a full disk, say) leaves no half-made prefix for the next program.
      if ! "$loader" wineboot -i >"$prefix.boot.log" 2>&1 ||
        ! "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$prefix.boot.log" 2>&1 ||
        ! touch "$prefix/.vk-ready"; then
        rm -rf "$prefix"
        echo "wine-run.sh: the Wine prefix $prefix could not be made (see $prefix.boot.log)" >&2
        exit 1
      fi
    fi
  ) 9>"$prefix.lock"
fi
exec "$loader" "$@"
