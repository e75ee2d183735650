#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Counts how often the real program opens each shown log per action.

Usage: strace_check.py TARNVIK_EXE GAME_FOLDER

Copies GAME_FOLDER to a folder of its own, starts an X server (Xvfb) and a
copy of the program with a settings file beside it that restores that folder
(so its history is new as well), all under strace, and drives it with
xdotool: the start (which shows the first account's "Alle"), one
"Aktualisieren", one live refresh after a line is appended to a shown log,
a character and then "Alle" again. Every action must open each log it shows
exactly once and no other log. Exits 77 (skipped) when Xvfb, xdotool or
strace is missing or strace cannot trace here (ptrace refused).
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xsession import skip, start_display, stop

LOG_NAME = "Playershoplog.html"
# Long enough for the watcher's gathering of changes (a quarter second) and a
# loaded machine; every action is also waited for by its opens.
SETTLE = 1.5
OPEN_LINE = re.compile(r'^\d+\s+(\d+\.\d+)\s+(open|openat|openat2)\((?:[^,]*, )?"([^"]*)"(.*)$')


def strace_works(work):
    out = os.path.join(work, "probe.trace")
    probe = subprocess.run(["strace", "-f", "-e", "trace=openat", "-o", out, "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return probe.returncode == 0, probe.stderr.strip()


def log_opens(trace, logs):
    """(time, path) of every successful open of one of the logs, in order."""
    found = []
    with open(trace, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = OPEN_LINE.match(line)
            if not m:
                continue
            path = os.path.realpath(m.group(3))
            if path in logs and not re.search(r"= -1 ", m.group(4)):
                found.append((float(m.group(1)), path))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    exe, game = sys.argv[1:3]
    for tool in ("Xvfb", "xdotool", "strace"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="tarnvik-strace-")
    procs = []
    try:
        ok, why = strace_works(work)
        if not ok:
            skip(f"strace cannot trace here: {why}")
        return check(exe, game, work, procs)
    finally:
        stop(procs)
        shutil.rmtree(work, ignore_errors=True)


def check(exe, game, work, procs):
    folder = os.path.join(work, "game")
    shutil.copytree(game, folder)
    logs = set()
    by_account = {}
    prefs = os.path.join(folder, "Prefs")
    for root, _dirs, files in os.walk(folder):
        if LOG_NAME in files:
            log = os.path.realpath(os.path.join(root, LOG_NAME))
            logs.add(log)
            parts = os.path.relpath(root, prefs).split(os.sep)
            if len(parts) == 2:
                by_account.setdefault(parts[0], set()).add(log)
    # The account with the most logs in its characters' folders is the one shown.
    account = max(sorted(by_account), key=lambda a: len(by_account[a]), default=None)
    if account is None or len(by_account[account]) < 2:
        print("FAIL: the game folder needs an account with two logs or more")
        return 1
    alle = by_account[account]

    env = dict(os.environ, DISPLAY=start_display(procs), LANG="C.UTF-8", LC_ALL="C.UTF-8")
    for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    program_dir = os.path.join(work, "program")
    os.mkdir(program_dir)
    program = os.path.join(program_dir, "tarnvik")
    shutil.copy2(exe, program)
    with open(os.path.join(program_dir, "TarnvikCfg.ini"), "w", encoding="utf-8",
              newline="") as f:
        f.write("[ProgrammIntern]\r\nFirstrun=0\r\n[AnarchyOnline]\r\n"
                f"Verzeichnis={folder}/\r\n[Accounts]\r\nLastAcc={account}\r\n")
    trace = os.path.join(work, "tarnvik.trace")
    stderr_path = os.path.join(work, "tarnvik.log")
    with open(stderr_path, "wb") as err:
        app = subprocess.Popen(["strace", "-f", "-ttt", "-e", "trace=open,openat,openat2",
                                "-o", trace, program], env=env, cwd=program_dir, stderr=err)
    procs.append(app)

    def xdotool(*args):
        return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                              timeout=30)

    def fail(why):
        print(f"FAIL: {why}")
        with open(stderr_path, "rb") as err:
            print(err.read()[-4000:].decode("utf-8", "replace"))
        return 1

    found = xdotool("search", "--sync", "--onlyvisible", "--name", "^Playershoplog$")
    window = found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None
    if window is None:
        return fail(f"the window did not appear ({found.stderr.strip()})")
    time.sleep(SETTLE)

    shown = {}  # the start's opens: the account's "Alle"
    actions = []

    def act(name, expected, step):
        begin = time.time()
        step()
        # Waits for the action's opens, then for anything that follows them.
        deadline = time.time() + 20
        while time.time() < deadline:
            opened = {p for t, p in log_opens(trace, logs) if t >= begin}
            if opened >= (expected or set()) and opened:
                break
            time.sleep(0.2)
        time.sleep(SETTLE)
        actions.append((name, begin, time.time(), expected))
        print(f"{name}: {time.time() - begin:.1f} s", flush=True)

    start_opens = [p for _t, p in log_opens(trace, logs)]
    for p in start_opens:
        shown[p] = shown.get(p, 0) + 1

    def focus():
        xdotool("windowfocus", "--sync", window)

    act("Aktualisieren", alle, lambda: (focus(), xdotool("key", "--window", window, "alt+t")))
    target = sorted(alle)[0]

    def append_line():
        with open(target, "ab") as f:
            f.write(b"<div indent=wrapped>Sat Dec 05 2026 10:00:00: Alsgir bought "
                    b"Lead Shot for 1234 credits.</div>\n")
    act("live refresh", alle, append_line)

    # A click on the list's first row (a character: the list begins under the
    # menu bar), then the key that moves to its last row, "Alle".
    act("a character", None,
        lambda: xdotool("mousemove", "--window", window, "40", "25", "click", "1"))
    act("Alle", alle, lambda: (focus(), xdotool("key", "--window", window, "End")))

    # Ended by a signal (there is no window manager to close it): the trace
    # ends with the program.
    with open(f"/proc/{app.pid}/task/{app.pid}/children", encoding="ascii") as f:
        for pid in f.read().split():
            os.kill(int(pid), signal.SIGTERM)
    try:
        app.wait(15)
    except subprocess.TimeoutExpired:
        return fail("the program did not end")

    opens = log_opens(trace, logs)
    failures = []
    print(f"start: {sorted((os.path.relpath(p, folder), n) for p, n in shown.items())}")
    if shown != {p: 1 for p in alle}:
        failures.append("the start did not open each log of the account's \"Alle\" once")
    for name, begin, end, expected in actions:
        counts = {}
        for t, p in opens:
            if begin <= t < end:
                counts[p] = counts.get(p, 0) + 1
        print(f"{name}: {sorted((os.path.relpath(p, folder), n) for p, n in counts.items())}")
        if any(n != 1 for n in counts.values()):
            failures.append(f"{name} opened a log more than once")
        if expected is not None and set(counts) != expected:
            failures.append(f"{name} opened {sorted(counts)}, not each of {sorted(expected)}")
        if expected is None and len(counts) != 1:
            failures.append(f"{name} opened {len(counts)} logs, not one")
    if failures:
        for why in failures:
            print(f"FAIL: {why}")
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
