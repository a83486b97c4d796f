#!/bin/bash
# Writes a text file as the localizer reads it: UTF-16 little-endian with its byte-order mark and
# CR LF line ends.   utf16.sh INPUT.txt OUTPUT
set -eu
{ printf '\377\376'; sed 's/\r*$/\r/' "$1" | iconv -f UTF-8 -t UTF-16LE; } >"$2"
