#!/bin/bash
# Plays the sample game's recording (examples/game) in one display kind and checks what it did:
#   game.sh KIND ENDSTATE.txt APPLICATION [RUNNER...]
# The program must exit 0 after its 600 frames with no leak report; the state it printed when it
# saved must be the state it printed after the menu loaded the save; its end state must be
# ENDSTATE.txt line for line (the same file for every kind: the game logic never depends on the
# display). Frames 120 and 480 of "console", "gdi", "opengl1", "opengl4" and (under Wine) "gdi"
# and "d3d9" must match the stored CRCs of game_frames.txt (beside ENDSTATE.txt). In console
# mode it also plays the recording on the pad's buttons (to the same end state) and from a
# damaged save (truncated, one byte flipped): the game says the save is damaged and plays on to
# the same end state; it walks into the hall's walls, which must hold the player; and it walks
# through the game menu (options, then quit pointed at with the cursor). KIND "controller" plays
# it in console mode on a game controller of SDL's own: the library GAME_VIRTUALPAD
# (shell/virtualpad), preloaded into the application, attaches a virtual pad that holds the
# buttons the replay asks for ("console,play,controller"); the end state and the frames must be
# those of the keys, and the pad must have been asked and have pressed buttons.
set -u
kind=$1
expected=$2
application=$3
shift 3

work=$(mktemp -d)
trap '[ -n "${GAME_KEEP:-}" ] || rm -rf "$work"' EXIT
# The engine runs in the folder of its executable: a link (or a copy) of its own keeps the runs
# apart; it runs in that folder, where the save and the saved frames land.
name=game-app
case $application in *.exe) name=game-app.exe ;; esac
ln "$application" "$work/$name" 2>/dev/null || cp "$application" "$work/$name"
here=$(cd "$(dirname "$0")" && pwd)
cd "$work" || exit 1
# Under Wine the windows open in a virtual desktop, where the "d3d9" kind's 640 by 480 mode is
# listed; the sound goes to ALSA's null device.
if [ "$name" = game-app.exe ]; then
  if [ "$kind" != console ]; then bash "$here/winedesktop.sh" "$@"; fi
  printf 'pcm.!default { type plug; slave { pcm "null"; format S16_LE } }\n' >"$work/.asoundrc"
  export HOME="$work"
fi
fail() {
  echo "game.sh ($kind): $*" >&2
  exit 1
}
run() {
  local words=$1
  shift
  out=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" LP_NUM_THREADS=0 "$@" "$work/$name" "$words" 2>&1)
  rc=$?
  # A Windows program's lines end with CR LF.
  out=${out//$'\r'/}
  printf '%s\n' "$out"
  [ "$rc" -eq 0 ] || fail "$words: exit code $rc"
  grep -q "Memory block" <<<"$out" && fail "$words: leak report"
  grep -q "game: frames drawn: 600" <<<"$out" || fail "$words: the game did not draw its 600 frames"
  grep -q "game: player z" <<<"$out" || fail "$words: no position printed"
  grep -q "game: a sound could not be loaded" <<<"$out" && fail "$words: a sound did not load"
  # The menu's font, the bars' interface and the cursor's picture are files of the archive.
  grep -E "game: (font.mtd|hud.grph|cursor.mtd) could not be loaded" <<<"$out" &&
    fail "$words: the menu's font, the bars' interface or the cursor's picture did not load"
  # The keeper's lines come from the dialog file and the localized texts: the question, then the
  # line of the answer's group.
  grep -q "game: subtitle: Keeper: The water remembers" <<<"$out" || fail "$words: the keeper did not ask"
  grep -q "game: subtitle: Keeper: Then take these stones" <<<"$out" || fail "$words: the answer's line was not said"
  # Answered 2, the keeper lets its stone fall: its physics body brings it down to the floor.
  grep -q "game: the keeper's stone lands at frame" <<<"$out" || fail "$words: the keeper's stone did not land"
  diff <(grep "^game: state" <<<"$out" | tail -n 9) "$expected" || fail "$words: the end state differs"
}

if [ "$kind" = controller ]; then
  [ -f "${GAME_VIRTUALPAD:-}" ] || fail "no virtual pad library (GAME_VIRTUALPAD)"
  # The sanitized build's runtime need not come first: the pad's library is loaded before it.
  run "console,play,controller" env LD_PRELOAD="$GAME_VIRTUALPAD" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@"
  pad=$(grep "^virtualpad: " <<<"$out")
  read -r polls asked changes < <(sed -n 's/^virtualpad: \([0-9]*\) polls, \([0-9]*\) asked, \([0-9]*\) button changes$/\1 \2 \3/p' <<<"$pad")
  [ -n "${changes:-}" ] || fail "the virtual pad said nothing: ${pad:-no line}"
  # Every frame asks the pad once in the replay (and it is polled again when the frame is shown).
  [ "$asked" -ge 600 ] || fail "the replay asked the virtual pad in $asked polls only"
  [ "$changes" -ge 10 ] || fail "the virtual pad changed $changes buttons only"
else
  run "$kind,play" "$@"
fi
saved=$(grep -A9 "game: saved at frame" <<<"$out" | grep "^game: state")
loaded=$(grep -A9 "game: loaded at frame" <<<"$out" | grep "^game: state")
[ -n "$saved" ] || fail "no state printed at the save"
# The play may load the save more than once: every load gives back the saved state.
loads=$(grep -c "game: loaded at frame" <<<"$out")
[ "$loads" -ge 1 ] || fail "the save was not loaded"
[ "$loaded" = "$(for _ in $(seq "$loads"); do printf '%s\n' "$saved"; done)" ] ||
  fail "a loaded state is not the saved one"
for frame in 120 480; do
  [ -s "$work/game-frame$frame.rgb565" ] || fail "no frame $frame saved"
done
# The software renderer's frames (console, gdi) are exact: their CRCs are stored beside the end
# state (game_frames.txt); a frame that shows nothing of the world or moves a pixel differs. The
# "opengl1" and "opengl4" windows present the same draw buffer and read back the same pixels
# (measured: no pixel differs on Mesa's llvmpipe), so they are held to the same CRCs; so is the
# "d3d9" window under Wine, whose 16-bit back buffer takes the draw buffer as it is.
if [ "$kind" = console ] || [ "$kind" = controller ] || [ "$kind" = gdi ] || [ "$kind" = opengl1 ] || [ "$kind" = opengl4 ] || [ "$kind" = d3d9 ]; then
  while read -r file crc size; do
    case $file in '#'* | '') continue ;; esac
    got=$(cksum <"$work/$file")
    [ "$got" = "$crc $size" ] || fail "$file differs from the reference (cksum $got, expected $crc $size)"
  done <"$(dirname "$expected")/game_frames.txt"
fi

if [ "$kind" = console ]; then
  # The same recording played on the first game controller's buttons (the cross, A, X, Y, Back,
  # Start) instead of the keys reaches the same state.
  rm -f "$work/game.sav"
  run "console,play,pad" "$@"
  cp "$work/game.sav" "$work/good.sav"
  head -c 50 "$work/good.sav" >"$work/game.sav"
  run "console,play,load" "$@"
  grep -q "game: game.sav is damaged: no save" <<<"$out" || fail "a truncated save was not refused"
  cp "$work/good.sav" "$work/game.sav"
  printf '\x5a' | dd of="$work/game.sav" bs=1 seek=17 conv=notrunc status=none
  run "console,play,load" "$@"
  grep -q "game: game.sav is damaged: no save" <<<"$out" || fail "a save with a flipped byte was not refused"
fi
if [ "$kind" = console ]; then
  # The level's collision holds the player: a walk into the hall's side wall (x = 40), then along
  # it into the far wall (z = -80), ends against both, the player's cylinder (6 round) inside.
  out=$(LP_NUM_THREADS=0 "$@" "$work/$name" "console,play,walls" 2>&1)
  rc=$?
  out=${out//$'\r'/}
  [ "$rc" -eq 0 ] || fail "console,play,walls: exit code $rc"
  grep -q "Memory block" <<<"$out" && fail "console,play,walls: leak report"
  grep -q "game: frames drawn: 150" <<<"$out" || fail "console,play,walls: the walk did not draw its 150 frames"
  x=$(sed -n 's|^game: state player x/1000: ||p' <<<"$out" | tail -n 1)
  z=$(sed -n 's|^game: state player z/1000: ||p' <<<"$out" | tail -n 1)
  [ -n "$x" ] && [ -n "$z" ] || fail "console,play,walls: no end state"
  [ "$x" -le 34000 ] && [ "$x" -ge 30000 ] || fail "console,play,walls: the side wall did not hold the player (x $x/1000)"
  [ "$z" -ge -74000 ] && [ "$z" -le -66000 ] || fail "console,play,walls: the far wall did not hold the player (z $z/1000)"
fi
if [ "$kind" = console ]; then
  # The game menu (the menu module): Escape opens it, down three times and Enter take the options'
  # entry (the fog goes off), Escape closes it; opened again, the pointer moved onto its last line
  # makes the cursor highlight "quit", which Enter takes: the game ends at frame 50.
  out=$(LP_NUM_THREADS=0 "$@" "$work/$name" "console,play,menu" 2>&1)
  rc=$?
  out=${out//$'\r'/}
  [ "$rc" -eq 0 ] || fail "console,play,menu: exit code $rc"
  grep -q "Memory block" <<<"$out" && fail "console,play,menu: leak report"
  taken=$(sed -n 's/^game: menu item taken: //p' <<<"$out" | tr '\n' ' ')
  [ "$taken" = "3 4 " ] || fail "console,play,menu: the entries taken were '$taken', not the options then quit"
  grep -qx "game: fog: 0" <<<"$out" || fail "console,play,menu: the options' entry did not switch the fog off"
  grep -qx "game: frames drawn: 51" <<<"$out" || fail "console,play,menu: quit did not end the game at frame 50"
fi
echo "game.sh ($kind): passed"
