#!/bin/bash
# Gives the Wine prefix of a runner (scripts/wine-run.sh PREFIX) a virtual desktop as its default:
#   winedesktop.sh RUNNER...
# Wine on a bare X display lists that display's size as the adapter's only mode; in a virtual
# desktop it lists the usual sizes, among them the 640 by 480 the applications' "d3d9" runs set.
# The prefix's next session takes it up.
"$@" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$@" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
WINEPREFIX=$(realpath "$2") /usr/lib/wine/wineserver -w
