#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The setup program under Wine, as a player meets it: installs silently (/S)
# into Program Files, with the start-menu entry and the entry in the system's
# list of programs; starts the installed program once on an X server of its
# own (Xvfb), answers the first-run question for Anarchy.Exe with real keys in
# Qt's file dialog and ends it through "Datei → Beenden", so that its settings
# go to %APPDATA%\Tarnvik; uninstalls silently and checks that only the
# settings remain.
#
#   tests/windows/setup_test.sh <tarnvik-<version>-setup.exe> [screenshot folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/windows/wine_env.sh"
setup=$(readlink -f "$1")
shots=$(mkdir -p "${2:-$root/build/windows/screenshots}" && readlink -f "${2:-$root/build/windows/screenshots}")
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix} WINEDEBUG=-all
tarnvik_wine_prefix
wine=$(tarnvik_wine64)

cleanup() {
  tarnvik_wineserver -k 2>/dev/null || true
  tarnvik_wineserver -w 2>/dev/null || true
  tarnvik_stop_display
}
trap cleanup EXIT
# A command that fails outside the checks names itself.
trap 'echo "setup_test: line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR
fail() {
  echo "setup_test: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$shots/setup-failure.png" 2>/dev/null || true
  exit 1
}
unix() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
winvar() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnvik'

# Every Wine process of the run gets the display: one started without it
# leaves Wine's desktop process without a display driver for the later ones.
tarnvik_start_display

instdir=$(unix "$(winvar ProgramFiles)\\Tarnvik")
appdata=$(unix "$(winvar APPDATA)\\Tarnvik")
startmenu=$(unix "$(winvar ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Tarnvik.lnk")
rm -rf "$appdata"

# With German regional settings the setup speaks German (Wine takes the
# language from LC_ALL) and remembers it for the uninstaller and the next
# setup, which then no longer ask for it.
echo "+ setup /S with German regional settings"
LC_ALL=de_DE.UTF-8 "$wine" "$setup" /S
tarnvik_wineserver -w
"$wine" reg query "$key" /v Sprache 2>/dev/null | grep -q 'REG_SZ *1031' ||
  fail "the setup with German regional settings did not install in German"
[ -f "$instdir/tarnvik.exe" ] || fail "no tarnvik.exe in $instdir"
[ -f "$instdir/uninstall.exe" ] || fail "no uninstaller in $instdir"
lines=$(wc -l <"$instdir/LICENSE.txt")
[ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$instdir/LICENSE.txt")" = "$lines" ] ||
  fail "the installed LICENSE.txt has lines without CR LF"
[ -f "$startmenu" ] || fail "no start-menu entry $startmenu"
"$wine" reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no entry in the list of programs"

echo "+ first start of the installed program"
# Started by its Windows path, as the start menu starts it.
(cd / && exec "$wine" "$(winvar ProgramFiles)\\Tarnvik\\tarnvik.exe" >/dev/null 2>&1) &
program=$!
# The first start says that it needs the game folder (Enter answers it), then
# asks for the game's Anarchy.Exe in Qt's file dialog, whose name field has
# the focus. Wine's windows carry no names for xdotool, so any visible window
# will do.
visible() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    [ "$w" = "${1:-}" ] && continue
    # Wine keeps a few mapped helper windows of 1x1 pixels.
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    if [ "${WIDTH:-0}" -gt 50 ] && [ "${HEIGHT:-0}" -gt 30 ] && [ "${WIDTH:-0}" -lt 1280 ]; then
      echo "$w"
      return
    fi
  done
}
# Waits up to $1 seconds for a visible window other than $2; prints it.
wait_visible() {
  local w
  for _ in $(seq 1 $(($1 * 4))); do
    w=$(visible "${2:-}")
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.25
  done
  return 1
}
# Waits up to $2 seconds for process $1 to end; false when it still runs.
wait_gone() {
  for _ in $(seq 1 $(($2 * 4))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.25
  done
  return 1
}
# Leaves the setup whose page is window $1 and whose process is $2: Esc, then
# "Ja" (or "Yes") to the question whether to cancel; false when it still runs.
cancel_setup() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key Escape
  sleep 1
  xdotool key Return
  wait_gone "$2" 30
}
prompt=$(wait_visible 180) || fail "the installed program showed no window"
sleep 2
import -window root "$shots/setup-1-first-run.png"
xdotool windowfocus --sync "$prompt" 2>/dev/null || true
xdotool key Return
sleep 3
import -window root "$shots/setup-2-file-dialog.png"
xdotool key ctrl+a
xdotool type --delay 30 "$(tarnvik_windows_path "$root/examples/demo-game/Anarchy.Exe")"
xdotool key Return
win=$(tarnvik_wait_window Playershoplog 60) || fail "no window \"Playershoplog\" after the first-run question"
sleep 2
import -window root "$shots/setup-3-installed.png"

# Over the running program: a silent setup cannot ask and ends with exit code
# 2, leaving the installed files as they were; so does a silent uninstall.
echo "+ setup /S while the program runs"
before=$(sha256sum <"$instdir/tarnvik.exe")
rc=0
"$wine" "$setup" /S || rc=$?
[ "$rc" = 2 ] || fail "the setup over a running Tarnvik ended with exit code $rc, not 2"
kill -0 "$program" 2>/dev/null || fail "the setup ended the running program"
[ "$(sha256sum <"$instdir/tarnvik.exe")" = "$before" ] || fail "the setup replaced the running tarnvik.exe"
echo "+ uninstall /S while the program runs"
"$wine" "$instdir/uninstall.exe" /S || true
# The uninstaller runs as a copy of itself (Au_.exe) that the first process
# starts and leaves; wait for that copy without waiting for the program.
for _ in $(seq 1 120); do
  pgrep -f 'Au_\.exe' >/dev/null || break
  sleep 0.25
done
[ -f "$instdir/tarnvik.exe" ] || fail "uninstalling while the program runs removed tarnvik.exe"
"$wine" reg query "$key" /v UninstallString >/dev/null 2>&1 ||
  fail "uninstalling while the program runs removed the entry in the list of programs"

# Started by the player, the setup asks to close Tarnvik, with retry and
# cancel; once the program is closed, retry goes on to the setup's pages.
echo "+ setup while the program runs: the question, then retry"
("$wine" "$setup" >/dev/null 2>&1) &
asking=$!
# Its question is the one window beside the program's.
box=$(wait_visible 60 "$win") || fail "the setup did not ask to close Tarnvik"
sleep 1
import -window root "$shots/setup-4-asks-to-close.png"
# The question keeps the focus from the program's window here, so the program
# is closed as its close box does (taskkill sends the window WM_CLOSE).
"$wine" taskkill /im tarnvik.exe >/dev/null 2>&1 || true
wait_gone "$program" 30 || fail "the program did not end when its window was closed"
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowactivate --sync "$box" 2>/dev/null || true
sleep 1
xdotool key Return
sleep 3
page=$(wait_visible 30 "$box") || fail "no setup page after retry"
import -window root "$shots/setup-5-after-retry.png"
# Leave the setup on its first page.
cancel_setup "$page" "$asking" || fail "the setup did not end after it was cancelled"
tarnvik_wineserver -w

ini="$appdata/TarnvikCfg.ini"
[ -f "$ini" ] || fail "no settings in %APPDATA%\\Tarnvik"
[ -e "$instdir/TarnvikCfg.ini" ] && fail "the installed program wrote its settings beside itself"
grep -qxF "Verzeichnis=$(tarnvik_windows_path "$root/examples/demo-game")\\"$'\r' "$ini" ||
  fail "the settings do not name the demo game folder: $(grep -a Verzeichnis "$ini")"

# A second setup into a folder of the player's choice moves the installation
# there: the first folder is emptied, the list of programs names the new one,
# and the program there is an installed copy: no first-run question (its
# settings are in %APPDATA%), nothing written beside itself.
echo "+ setup /S into another folder"
first=$instdir
other_win='C:\Spiele\Läden Tool\Tarnvik ä'
instdir=$(unix "$other_win")
rm -rf "$instdir"
# "/D=" takes the rest of the command line as it stands, spaces and all, and
# no quotes: cmd hands it over so, where Wine would quote the argument.
"$wine" cmd /c "$(tarnvik_windows_path "$setup") /S /D=$other_win"
tarnvik_wineserver -w
[ -f "$instdir/tarnvik.exe" ] || fail "no tarnvik.exe in $instdir"
[ -e "$first" ] && fail "the first installation is still there: $(ls -A "$first")"
"$wine" reg query "$key" /v InstallLocation 2>/dev/null | grep -q 'Spiele' ||
  fail "the list of programs does not name the new folder"
(cd / && exec "$wine" "$other_win\\tarnvik.exe" >/dev/null 2>&1) &
program=$!
win=$(tarnvik_wait_window Playershoplog 180) ||
  fail "the moved program showed no main window (it asked the first-run question again?)"
sleep 2
import -window root "$shots/setup-6-moved.png"
xdotool windowfocus --sync "$win" 2>/dev/null || true
tarnvik_quit_through_menu "$program" || fail "the moved program did not end after Datei → Beenden"
[ "$(ls -A "$instdir" | sort | tr '\n' ' ')" = "LICENSE.txt tarnvik.com tarnvik.exe uninstall.exe " ] ||
  fail "the moved program wrote beside itself: $(ls -A "$instdir")"

echo "+ uninstall /S"
"$wine" "$instdir/uninstall.exe" /S
tarnvik_wineserver -w
for _ in $(seq 1 40); do
  [ -e "$instdir" ] || break
  sleep 0.25
done
[ -e "$instdir" ] && fail "$instdir is still there: $(ls -A "$instdir")"
[ -e "$startmenu" ] && fail "the start-menu entry is still there"
"$wine" reg query "$key" >/dev/null 2>&1 && fail "the entry in the list of programs is still there"
[ -f "$ini" ] || fail "uninstalling removed the settings"

# The setup in English, as an English Windows gets it: English is preselected
# before the first page, and the pages speak it.
echo "+ English setup"
("$wine" "$setup" >/dev/null 2>&1) &
asking=$!
choice=$(wait_visible 60) || fail "the setup showed no language choice"
sleep 1
import -window root "$shots/setup-7-language.png"
xdotool windowfocus --sync "$choice" 2>/dev/null || true
xdotool key Return
sleep 3
page=$(wait_visible 30 "$choice") || fail "no setup page after the language choice"
import -window root "$shots/setup-8-english.png"
cancel_setup "$page" "$asking" || fail "the English setup did not end after it was cancelled"
tarnvik_wineserver -w
"$wine" "$setup" /S
tarnvik_wineserver -w
"$wine" reg query "$key" /v Sprache 2>/dev/null | grep -q 'REG_SZ *1033' ||
  fail "the setup with English regional settings did not install in English"
instdir=$(unix "$(winvar ProgramFiles)\\Tarnvik")
"$wine" "$instdir/uninstall.exe" /S
tarnvik_wineserver -w
[ -f "$ini" ] || fail "uninstalling without the choice to remove them removed the settings"
echo "setup_test: passed ($(stat -c %s "$setup") bytes)"
