#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the window's accessibility tree from outside, as a screen reader does.

Usage: atspi_check.py TARNVIK_EXE GAME_FOLDER LANGUAGE(de|en)

Starts an X server (Xvfb), a session bus with the accessibility bus
(at-spi-bus-launcher) and a copy of the program with a settings file that
restores GAME_FOLDER in LANGUAGE, then walks the program's tree over AT-SPI
with pyatspi: every control a user works with must have a name, and the
named controls must speak the language chosen. Exits 77 (skipped) when a tool
is missing: Xvfb, dbus-run-session, at-spi2-core or python3-pyatspi.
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


# Names that the window shows in each language (buttons, menus).
EXPECTED = {
    "de": ["Acc verstecken", "Aktualisieren", "Datei", "Optionen", "Beenden", "Sprache",
           "Alle Accounts anzeigen", "Orggebühr", "Account", "Chars"],
    "en": ["Hide acc.", "Refresh", "File", "Options", "Exit", "Language",
           "Show all accounts", "Org fee", "Account", "Chars"],
}
# The captions of the amounts: each labels a value whose accessible text is
# what it shows (an amount in credits), never a name in place of it.
AMOUNT_CAPTIONS = {
    "de": ["Einnahmen:", "An die Org gehen:", "Gewinn:"],
    "en": ["Income:", "To the org:", "Profit:"],
}
AMOUNT_TEXT = re.compile(r"^-?\d[\d.,' \u00a0\u202f]* Credits$")
# Names that belong to the other language only.
FOREIGN = {"de": EXPECTED["en"][:7], "en": EXPECTED["de"][:8]}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in EXPECTED:
        print(__doc__)
        return 2
    exe, game, language = sys.argv[1:4]
    for tool in ("Xvfb", "dbus-run-session"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if not os.access(BUS_LAUNCHER, os.X_OK):
        skip("at-spi2-core is not installed")
    # Not imported yet: pyatspi finds its bus when it is imported.
    if importlib.util.find_spec("pyatspi") is None:
        skip("python3-pyatspi is not installed")
    if not os.environ.get("TARNVIK_ATSPI_INNER"):
        # Everything below runs on a session bus of its own.
        env = dict(os.environ, TARNVIK_ATSPI_INNER="1")
        return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env)
    return check(exe, game, language)


def check(exe, game, language):
    work = tempfile.mkdtemp(prefix="tarnvik-atspi-")
    procs = []
    try:
        env = accessible_env(start_display(procs))
        start_accessibility_bus(env, procs)

        # A copy of the program with its settings file beside it.
        program = os.path.join(work, "tarnvik")
        shutil.copy2(exe, program)
        folder = os.path.abspath(game).rstrip("/") + "/"
        with open(os.path.join(work, "TarnvikCfg.ini"), "w", encoding="utf-8", newline="") as f:
            f.write("[ProgrammIntern]\r\nFirstrun=0\r\n[AnarchyOnline]\r\n"
                    f"Verzeichnis={folder}\r\n[Sprache]\r\nSprache={language}\r\n")
        log_path = os.path.join(work, "tarnvik.log")

        def start():
            with open(log_path, "ab") as log:
                proc = subprocess.Popen([program], env=env, cwd=work, stderr=log)
            procs.append(proc)
            return proc

        app_proc = start()
        restarted = False
        import pyatspi

        signal.alarm(90)  # a tree that does not answer must not hang the test
        app = None
        deadline = time.time() + 30
        while time.time() < deadline and app is None:
            # A program that ended before it showed up (seen once on a loaded
            # machine) is started once more; what it wrote is shown either way.
            if app_proc.poll() is not None and not restarted:
                print(f"note: the program ended with {app_proc.returncode} before it showed up;"
                      " starting it once more")
                restarted = True
                app_proc = start()
                deadline = time.time() + 30
            desktop = pyatspi.Registry.getDesktop(0)
            if os.environ.get("TARNVIK_ATSPI_DEBUG"):
                print([desktop.getChildAtIndex(i).name for i in range(desktop.childCount)])
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name.lower() == "tarnvik":
                    app = child
            if app is None:
                time.sleep(0.5)
        if app is None:
            print("FAIL: the program did not appear on the accessibility bus"
                  f" (program {'running' if app_proc.poll() is None else 'ended'})")
            with open(log_path, "rb") as log:
                print(log.read()[-4000:].decode("utf-8", "replace"))
            return 1
        time.sleep(1)

        needs_name = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_COMBO_BOX,
                      pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_LIST, pyatspi.ROLE_MENU,
                      pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
                      pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE,
                      pyatspi.ROLE_UNKNOWN}
        # Only the windows themselves are announced as windows.
        inner_frames = []
        names, nameless = [], []
        labels = []  # (name, [names of what the label labels])

        def walk(node, path, depth=0):
            if node is None or depth > 30:
                return
            role = node.getRole()
            here = f"{path}/{node.getRoleName()}"
            name = (node.name or "").strip()
            if role == pyatspi.ROLE_FRAME and depth > 1:
                inner_frames.append(f"{here} {name!r}")
            if role == pyatspi.ROLE_LABEL:
                labels.append((name, [r.getTarget(i).name
                                      for r in node.getRelationSet()
                                      if r.getRelationType() == pyatspi.RELATION_LABEL_FOR
                                      for i in range(r.getNTargets())]))
            if name:
                names.append(name.replace("&", ""))
            elif role in needs_name:
                nameless.append(here)
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i), here, depth + 1)

        walk(app, "tarnvik")
        print(f"{len(names)} named nodes")
        failed = False
        for path in nameless:
            print(f"FAIL: no name: {path}")
            failed = True
        for path in inner_frames:
            print(f"FAIL: a container announced as a window: {path}")
            failed = True
        for name in EXPECTED[language]:
            if name not in names:
                print(f"FAIL: missing in {language}: {name!r}")
                failed = True
        for name in FOREIGN[language]:
            if name in names:
                print(f"FAIL: shown in {language}: {name!r}")
                failed = True
        # A value's accessible text is what it shows: the caption labels
        # it, and no label carries the caption's word in place of the amount.
        for caption in AMOUNT_CAPTIONS[language]:
            values = [targets for name, targets in labels if name == caption]
            if not values or len(values[0]) != 1:
                print(f"FAIL: {caption!r} labels no value: {values}")
                failed = True
                continue
            if not AMOUNT_TEXT.match(values[0][0].strip()):
                print(f"FAIL: the value of {caption!r} reads {values[0][0]!r}, not its amount")
                failed = True
            hiding = caption.rstrip(":")
            if any(name == hiding for name, _ in labels):
                print(f"FAIL: a label is named {hiding!r} in place of what it shows")
                failed = True
        if failed:
            print("names: " + " | ".join(names))
        return 1 if failed else 0
    finally:
        signal.alarm(0)
        stop(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
