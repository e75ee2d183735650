#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the Windows program as a player would, under Wine on an X server of
# its own (Xvfb): a copy of tarnvik.exe with a prepared TarnvikCfg.ini beside
# it that names examples/demo-game as a Windows path (Z:\…). Waits for the
# window "Playershoplog", takes screenshots, chooses a character and names it
# with real keys (xdotool), ends the program through "Datei → Beenden" and
# checks the settings file the program wrote beside itself.
#
#   tests/windows/run_on_x.sh <tarnvik.exe> [screenshot folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/windows/wine_env.sh"
exe=$(readlink -f "$1")
shots=$(mkdir -p "${2:-$root/build/windows/screenshots}" && readlink -f "${2:-$root/build/windows/screenshots}")
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix} WINEDEBUG=-all
tarnvik_wine_prefix

work=$(mktemp -d)
# The cleanup waits until Wine's processes are gone, so that none of them is
# still in the folder it removes and the next script starts a wineserver of
# its own; nothing in it changes the outcome of the run.
cleanup() {
  tarnvik_wineserver -k 2>/dev/null || true
  tarnvik_wineserver -w 2>/dev/null || true
  tarnvik_stop_display
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
# A command that fails outside the checks names itself.
trap 'echo "run_on_x: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR
fail() {
  echo "run_on_x: $*" >&2
  [ -f "$work/wine.log" ] && tail -n 20 "$work/wine.log" >&2
  [ -f "$work/TarnvikCfg.ini" ] && cat -A "$work/TarnvikCfg.ini" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$shots/failure.png" 2>/dev/null || true
  exit 1
}

cp "$exe" "$work/tarnvik.exe"
game="$(tarnvik_windows_path "$root/examples/demo-game")\\"
printf '[ProgrammIntern]\r\nFirstrun=0\r\n[AnarchyOnline]\r\nVerzeichnis=%s\r\nOrgsteuer=10\r\n' \
  "$game" >"$work/TarnvikCfg.ini"

tarnvik_start_display
started=$(date +%s%N)
(cd "$work" && exec "$(tarnvik_wine64)" tarnvik.exe >"$work/wine.log" 2>&1) &
program=$!
win=$(tarnvik_wait_window Playershoplog 180) || fail "no window \"Playershoplog\" within 180 s"
shown=$(date +%s%N)
echo "run_on_x: window shown $(( (shown - started) / 1000000 )) ms after the start"
sleep 2
import -window root "$shots/1-start.png"

# The focus starts in "Orggebühr"; two steps back is the character list.
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowactivate --sync "$win" || true
xdotool key --delay 150 shift+Tab shift+Tab Home
sleep 1
import -window root "$shots/2-character.png"
# Four steps back from the list is the name field; Enter presses "Ok".
xdotool key --delay 150 shift+Tab shift+Tab shift+Tab shift+Tab ctrl+a
xdotool type --delay 80 Sigrun
xdotool key Return
sleep 1
import -window root "$shots/3-named.png"
# The overview's "Als CSV speichern…" (Ctrl+U, then Alt+C) starts in the
# player's documents folder, not in the working folder.
xdotool key ctrl+u
tarnvik_wait_window "Übersicht" 30 >/dev/null || fail "no window \"Übersicht\" after Ctrl+U"
sleep 1
xdotool key alt+c
sleep 3
import -window root "$shots/5-csv-dialog.png"
xdotool key Escape
sleep 1
xdotool key Escape
sleep 1
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowactivate --sync "$win" || true
tarnvik_quit_through_menu "$program" || fail "the program did not end after Datei → Beenden"

ini="$work/TarnvikCfg.ini"
expect() {
  grep -qxF "$1"$'\r' "$ini" || fail "TarnvikCfg.ini lacks the line \"$1\""
}
expect "Firstrun=0"
expect "Verzeichnis=$game"
expect "Orgsteuer=10"
# The account the window opened with is the last one found; the folder's
# listing order decides which (on Windows the names' order).
account=$(sed -n 's/^LastAcc=\(.*\)\r$/\1/p' "$ini")
[ "$account" = Hauptkonto ] || [ "$account" = Zweitkonto ] || fail "LastAcc is \"$account\""
expect "AccCount=2"
n=$(sed -n "s/^Account\([12]\)Name=$account\r\$/\1/p" "$ini")
[ -n "$n" ] || fail "no account slot for $account"
first=$(sed -n "s/^Account${n}Char1ID=\(.*\)\r\$/\1/p" "$ini")
[ -n "$first" ] || fail "no first character of $account"
expect "Account${n}Char1Name=Sigrun"
grep -qaF "Log1=" "$ini" || fail "TarnvikCfg.ini has no record of the logs shown"
# Records name a log by its path below Prefs with "/" on every platform.
grep -qaE "^Log[0-9]+=[0-9]+,[0-9a-f]+,$account/$first/Playershoplog\\.html"$'\r$' "$ini" ||
  fail "TarnvikCfg.ini lacks the record of $account/$first's log"
lines=$(wc -l <"$ini")
crlf=$(grep -c $'\r$' "$ini" || true)
[ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "TarnvikCfg.ini has lines without CR LF"
# "tarnvik --summary" typed into cmd in a console of its own (code page 850,
# as on a German Windows): cmd finds tarnvik.com, whose answer is there
# before the prompt, umlauts and all, and whose exit code is the program's.
if [ -f "$(dirname "$exe")/tarnvik.com" ]; then
  cp "$(dirname "$exe")/tarnvik.com" "$work/tarnvik.com"
  gone="${game%\\}-fehlt"
  (cd "$work" && exec "$(tarnvik_wine64)" wineconsole cmd /k "chcp 850 & tarnvik --summary $game & \
echo %errorlevel%> code1.txt & tarnvik --summary $gone & echo %errorlevel%> code2.txt" \
    >/dev/null 2>&1) &
  for _ in $(seq 1 240); do
    [ -f "$work/code2.txt" ] && break
    sleep 0.25
  done
  sleep 2
  import -window root "$shots/4-console.png"
  [ "$(tr -d '\r ' <"$work/code1.txt" 2>/dev/null)" = 0 ] || fail "tarnvik --summary in cmd did not give exit code 0"
  [ "$(tr -d '\r ' <"$work/code2.txt" 2>/dev/null)" = 1 ] ||
    fail "tarnvik --summary of a missing folder in cmd did not give exit code 1"
fi
echo "run_on_x: passed; screenshots in $shots"
