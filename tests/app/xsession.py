# SPDX-License-Identifier: GPL-3.0-or-later
"""What the checks on an X server of their own share: a free display with
Xvfb on it, the accessibility bus of the session, the environment a Qt
program needs to offer its accessibility tree there, and the end of every
process a check started."""

import os
import subprocess
import sys
import time

# ctest's code for a check that cannot run on this machine.
SKIP = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


def start_display(procs):
    """Starts Xvfb on a display no other server uses, and no stale socket of
    an ended one either; returns it as ":N"."""
    display = next((str(n) for n in range(60, 200)
                    if not os.path.exists(f"/tmp/.X{n}-lock")
                    and not os.path.exists(f"/tmp/.X11-unix/X{n}")), None)
    if display is None:
        skip("no free X display")
    xvfb = subprocess.Popen(["Xvfb", ":" + display, "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
    procs.append(xvfb)
    deadline = time.time() + 10
    while not os.path.exists(f"/tmp/.X11-unix/X{display}"):
        if xvfb.poll() is not None or time.time() > deadline:
            skip("Xvfb did not start")
        time.sleep(0.1)
    time.sleep(0.5)
    return ":" + display


def accessible_env(display, **extra):
    """The environment of a program on `display` whose accessibility tree is
    always on, in the C locale (the program chooses its language itself)."""
    env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1", NO_AT_BRIDGE="0", LANG="C.UTF-8", LC_ALL="C.UTF-8",
               **extra)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def start_accessibility_bus(env, procs):
    """Starts the accessibility bus of the session for `env`'s display; this
    process then talks to it on that display too."""
    os.environ.update(DISPLAY=env["DISPLAY"])
    procs.append(subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    time.sleep(1)


def stop(procs):
    """Ends the processes a check started, the last started first."""
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
