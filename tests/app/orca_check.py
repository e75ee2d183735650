#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real program with a real screen reader and checks what it speaks.

Usage: orca_check.py TARNVIK_EXE GAME_FOLDER LANGUAGE(de|en)

Starts an X server (Xvfb), a session bus with the accessibility bus, the
program with a settings file that restores GAME_FOLDER in LANGUAGE, and
Debian's Orca with speech through speech-dispatcher (a null sound device in
the check's own HOME: without a sound card speech-dispatcher would wait for
one and Orca with it). Then it presses keys with xdotool, step by step, and
reads what Orca spoke from its debug log ("SPEECH OUTPUT" lines). Exits 77
(skipped) when a tool is missing or Orca does not start.

TARNVIK_ORCA_DEBUG=1 prints everything Orca speaks.
"""
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xsession import BUS_LAUNCHER, accessible_env, skip, start_accessibility_bus, start_display, stop

HERE = os.path.dirname(os.path.abspath(__file__))
DEBUG = bool(os.environ.get("TARNVIK_ORCA_DEBUG"))

# The words Orca must speak, in each language.
WORDS = {
    "de": dict(fee="Orggebühr", income="Einnahmen:", org="An die Org gehen:", profit="Gewinn:",
               credits="Credits", log="Shop-Log", matches=r"\d+ Treffer, Summe [\d.,]+ Credits",
               line="Zeile", file="Datei", history="Verlauf", history_key="l", back="alt+z",
               new_sale=r"\d+ neuer? Verk\w+, [\d.,]+ Credits", table="Übersicht aller Shops",
               hidden="Versteckte Accounts zeigen", account="Account", read=r"3 von 3 Logs gelesen",
               overview="Übersicht", all="Alle Accounts",
               changed=r"Das Log hat sich geändert – „Aktualisieren“ liest es neu",
               date=r"\d{2}\.\d{2}\.\d{4} – \d{2}\.\d{2}\.\d{4}"),
    "en": dict(fee="Org fee", income="Income:", org="To the org:", profit="Profit:",
               credits="Credits", log="Shop log", matches=r"\d+ matches, total [\d.,]+ credits",
               line="Line", file="File", history="History", history_key="h", back="alt+b",
               new_sale=r"\d+ new sales?, [\d.,]+ credits", table="Overview of all shops",
               hidden="Show hidden accounts", account="Account", read=r"3 of 3 logs read",
               overview="Overview", all="All accounts",
               changed=r"The log has changed – “Refresh” reads it again",
               date=r"\d{1,2} \w{3} \d{4} – \d{1,2} \w{3} \d{4}"),
}
# The log that a step adds a sale to while the program shows it.
SOLD_LOG = os.path.join("Prefs", "Zweitkonto", "Char2034002", "Playershoplog.html")
SALE = ("<div indent=wrapped>Sat Dec 12 2026 09:30:00: Ylva bought Feder for 1000 credits.</div>\n")


def steps(language):
    """The steps: what each checks, what is done (keys for xdotool, one
    press each; "focus" gives the main window the focus, "sell" adds a sale
    to the shown log), patterns that
    what Orca speaks after it must hold, each in one utterance, and patterns
    it must not speak."""
    w = WORDS[language]
    amounts = (rf"{w['income']} [\d.,]+ {w['credits']}, {w['org']} [\d.,]+ {w['credits']}, "
               rf"{w['profit']} [\d.,]+ {w['credits']}")
    return [
        ("the window and the focused percentage", [], [rf"{w['fee']}: 0 spin button"], []),
        ("a percentage step and the amounts it changes", ["Up"],
         [r"^1$", rf"{w['income']} 2,004,500 {w['credits']}, {w['org']} 20,045 {w['credits']}, "
                  rf"{w['profit']} 1,984,455 {w['credits']}"], []),
        ("the log view and its line", ["shift+Tab"], [w["log"], r"Sigrun bought"], []),
        ("the next log line", ["Down"], [r"Jörmund bought Grüne Tarnkappe for 4500 credits"], []),
        ("the find result", ["ctrl+f", "R", "i", "n", "g"], [w["matches"]], []),
        ("a move to a match", ["Return"], [rf"{w['line']} 1: .*Novictum Ring"], []),
        ("back in the log view", ["Escape"], [w["log"]], []),
        ("the menu bar", ["F10"], [w["file"]], []),
        ("the Verlauf, its scope and its period", ["Right", "Down", w["history_key"]],
         [w["history"], rf"^{w['all']}\.?$", rf"{w['all']}, {w['date']}"], []),
        ("the period before", [w["back"]], [rf"{w['all']}, {w['date']}"], []),
        # Without a window manager no window takes the focus when the
        # Verlauf closes; it is given back as a click would give it.
        ("back in the main window", ["Escape", "focus"], [w["log"]], []),
        ("a sale written to the shown log", ["sell"], [w["new_sale"], amounts], []),
        ("a sale written while the view is edited", ["End", "x", "BackSpace", "sell"], [w["changed"]],
         []),
        ("a character's choice and its sums", ["shift+Tab", "Up"],
         [r"Char2034001", rf"{w['income']} 0 {w['credits']}"], []),
        ("the overview's progress", ["ctrl+u"], [w["overview"], w["read"]], []),
        ("the overview's table", ["Tab", "Tab", "Tab", "Tab"], [w["table"]], []),
        ("Tab leaves the table", ["Tab"], [w["hidden"]], []),
        ("Shift+Tab goes back to it", ["shift+Tab"], [w["table"]], []),
        ("Enter on a row shows its character", ["Down", "Return"], [r"Playershoplog"], []),
        # From the list back to the account box (Alt and a letter would open
        # the menu bar while Orca relays the keys; see the report).
        ("the account box", ["shift+Tab", "shift+Tab", "shift+Tab"], [w["account"]], []),
        ("an account chosen keeps the list unspoken", ["Down"], [r"Hauptkonto"],
         [r"Char101234\d", r"List with"]),

    ]


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in WORDS:
        print(__doc__)
        return 2
    for tool in ("Xvfb", "dbus-run-session", "xdotool", "orca", "speech-dispatcher"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if not os.access(BUS_LAUNCHER, os.X_OK):
        skip("at-spi2-core is not installed")
    if importlib.util.find_spec("pyatspi") is None:
        skip("python3-pyatspi is not installed")
    if not os.environ.get("TARNVIK_ORCA_INNER"):
        work = tempfile.mkdtemp(prefix="tarnvik-orca-")
        try:
            # A HOME of the check's own: Orca's and speech-dispatcher's
            # settings, the null sound device, the runtime folder for sockets.
            home = os.path.join(work, "home")
            runtime = os.path.join(work, "run")
            os.makedirs(home)
            os.makedirs(runtime, mode=0o700)
            with open(os.path.join(home, ".asoundrc"), "w") as f:
                f.write("pcm.!default { type null }\n")
            # ALSA, not PulseAudio, which there is none of.
            speechd = os.path.join(home, ".config", "speech-dispatcher")
            os.makedirs(speechd)
            with open(os.path.join(speechd, "speechd.conf"), "w") as f:
                f.write('AudioOutputMethod "alsa"\n'
                        'AddModule "espeak-ng" "sd_espeak-ng" '
                        '"/etc/speech-dispatcher/modules/espeak-ng.conf"\n'
                        'DefaultModule espeak-ng\n')
            env = dict(os.environ, TARNVIK_ORCA_INNER=work, HOME=home, XDG_RUNTIME_DIR=runtime,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"))
            return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env)
        finally:
            if os.environ.get("TARNVIK_ORCA_KEEP"):
                print(f"kept: {work}")
            else:
                shutil.rmtree(work, ignore_errors=True)
    return check(*sys.argv[1:4], os.environ["TARNVIK_ORCA_INNER"])


class Speech:
    """What Orca has spoken so far, read from its debug log as it grows."""

    def __init__(self, path):
        self.path = path
        self.seen = 0
        self.spoken = []

    def read(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                f.seek(self.seen)
                chunk = f.read()
        except FileNotFoundError:
            return
        # Only whole lines; the rest is read next time.
        end = chunk.rfind("\n") + 1
        self.seen += len(chunk[:end].encode("utf-8"))
        for line in chunk[:end].splitlines():
            m = re.search(r"SPEECH OUTPUT: '(.*)'(?:\[?\{.*)?\s*$", line)
            if m:
                self.spoken.append(m.group(1))
                if DEBUG:
                    print(f"    spoken: {m.group(1)!r}")

    def mark(self):
        self.read()
        return len(self.spoken)

    def wait_for(self, since, patterns, timeout=10):
        """Waits until each pattern matches an utterance after `since`."""
        deadline = time.time() + timeout
        while True:
            self.read()
            new = self.spoken[since:]
            missing = [p for p in patterns if not any(re.search(p, s) for s in new)]
            if not missing or time.time() > deadline:
                return missing, new
            time.sleep(0.2)


def check(exe, game, language, work):
    procs = []
    try:
        env = accessible_env(start_display(procs), GTK_MODULES="gail:atk-bridge")
        start_accessibility_bus(env, procs)

        program = os.path.join(work, "tarnvik")
        shutil.copy2(exe, program)
        # A copy of the game folder, as a step writes to a log of it.
        folder = os.path.join(work, "game") + "/"
        shutil.copytree(game, folder)
        with open(os.path.join(work, "TarnvikCfg.ini"), "w", encoding="utf-8", newline="") as f:
            f.write("[ProgrammIntern]\r\nFirstrun=0\r\n[AnarchyOnline]\r\n"
                    f"Verzeichnis={folder}\r\n[Sprache]\r\nSprache={language}\r\n")
        app_log = open(os.path.join(work, "tarnvik.log"), "ab")
        procs.append(subprocess.Popen([program], env=env, cwd=work, stderr=app_log))

        # The window first, so that Orca finds it active when it starts.
        window = None
        deadline = time.time() + 30
        while window is None and time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^Playershoplog$"],
                                   env=env, capture_output=True, text=True).stdout.split()
            window = found[0] if found else None
            time.sleep(0.3)
        if window is None:
            print("FAIL: the program's window did not show up")
            return 1

        prefs = os.path.join(work, "orca-prefs")
        os.makedirs(prefs)
        orca_log = os.path.join(work, "orca-debug.log")
        orca_out = open(os.path.join(work, "orca.out"), "ab")
        orca = subprocess.Popen(["/usr/bin/python3", "-u", os.path.join(HERE, "orca_launcher.py"),
                                 orca_log, "--user-prefs", prefs],
                                env=env, stdout=orca_out, stderr=orca_out)
        procs.append(orca)
        speech = Speech(orca_log)
        signal.alarm(500)  # a screen reader that hangs must not hang the test
        deadline = time.time() + 30
        started = False
        while time.time() < deadline and not started:
            if orca.poll() is not None:
                with open(os.path.join(work, "orca.out"), errors="replace") as f:
                    print(f.read()[-2000:])
                skip(f"Orca ended at start with {orca.returncode}")
            speech.read()
            try:
                with open(orca_log, encoding="utf-8", errors="replace") as f:
                    started = "SPEECH OUTPUT" in f.read()
            except FileNotFoundError:
                pass
            time.sleep(0.3)
        if not started:
            skip("Orca did not speak within 30 seconds of its start")
        time.sleep(2)

        def sell():
            path = os.path.join(folder, SOLD_LOG)
            with open(path, "rb") as f:
                text = f.read()
            end = text.rindex(b"</body>")
            with open(path, "wb") as f:
                f.write(text[:end] + SALE.encode("cp1252") + text[end:])

        def focus():
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env)
            time.sleep(1)

        def keys(names):
            for name in names:
                if name == "focus":
                    focus()
                    continue
                if name == "sell":
                    sell()
                    continue
                subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=env)
                time.sleep(1 if "+" in name else 0.4)

        # The window takes the focus as a user's click would give it.
        focus()

        failed = False
        for what, action, patterns, forbidden in steps(language):
            since = speech.mark() if action else 0
            keys(action)
            missing, new = speech.wait_for(since, patterns)
            if forbidden:
                time.sleep(1)
                speech.read()
                new = speech.spoken[since:]
            spoken_forbidden = [p for p in forbidden if any(re.search(p, s) for s in new)]
            if missing or spoken_forbidden:
                failed = True
                print(f"FAIL: {what}: after {action} Orca did not speak {missing}"
                      f"{f' but spoke {spoken_forbidden}' if spoken_forbidden else ''};"
                      f" it spoke {new}")
            else:
                print(f"ok: {what}: {new}")
        return 1 if failed else 0
    finally:
        signal.alarm(0)
        stop(procs)
        stop_speech_dispatcher(os.environ["XDG_RUNTIME_DIR"])


def stop_speech_dispatcher(runtime):
    """Ends the speech-dispatcher Orca started: it outlives its clients."""
    try:
        with open(os.path.join(runtime, "speech-dispatcher", "pid",
                               "speech-dispatcher.pid")) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
        for _ in range(30):
            time.sleep(0.1)
            os.kill(pid, 0)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    sys.exit(main())
