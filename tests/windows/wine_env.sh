# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Windows scripts: Wine's 64-bit loader (Debian keeps wine64 in
# Wine's library folder, not on PATH), a Wine prefix of the build's own, made
# once, and an X display of our own (Xvfb) for the programs that need one.

tarnvik_wine64() {
  local w
  for w in "$(command -v wine64 || true)" /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 \
           "$(command -v wine || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then
      echo "$w"
      return 0
    fi
  done
  echo "wine64 not found (Debian: apt-get install wine wine64)" >&2
  return 1
}

# Makes the prefix in $WINEPREFIX on first use.
tarnvik_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "+ wineboot -i (first start of the Wine prefix $WINEPREFIX)" >&2
    "$(dirname "$(tarnvik_wine64)")/wineserver" -k 2>/dev/null || true
    WINEDLLOVERRIDES="mscoree,mshtml=" "$(tarnvik_wine64)" wineboot -i >/dev/null 2>&1 || true
    tarnvik_wineserver -w
  fi
}

tarnvik_wineserver() {
  local dir
  dir=$(dirname "$(tarnvik_wine64)")
  if [ -x "$dir/wineserver" ]; then
    "$dir/wineserver" "$@"
  else
    wineserver "$@"
  fi
}

# Starts Xvfb on a free display and exports DISPLAY; tarnvik_stop_display ends it.
tarnvik_start_display() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  TARNVIK_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  DISPLAY=:$(head -n1 "$fdfile")
  export DISPLAY
  rm -f "$fdfile"
}

tarnvik_stop_display() {
  [ -n "${TARNVIK_XVFB_PID:-}" ] && kill "$TARNVIK_XVFB_PID" 2>/dev/null || true
  TARNVIK_XVFB_PID=
}

# Waits up to $2 seconds for a window named exactly $1; prints its id.
tarnvik_wait_window() {
  local name=$1 seconds=${2:-60} id i
  for i in $(seq 1 $((seconds * 4))); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.25
  done
  return 1
}

# A Linux path as Windows under Wine sees it: drive Z:, "\" between names.
tarnvik_windows_path() {
  printf 'Z:%s' "$(readlink -f "$1" | tr '/' '\\')"
}

# Ends the program with process id $1 through "Datei → Beenden" (Alt+D B, the
# menu's letters) in the window that has the focus, and waits until it and
# Wine are gone; false when it is still running after 30 s.
tarnvik_quit_through_menu() {
  local program=$1
  xdotool key --delay 300 alt+d b
  for _ in $(seq 1 120); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$program" 2>/dev/null && return 1
  tarnvik_wineserver -w
}
