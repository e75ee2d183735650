#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts Debian's Orca for the Orca check, its debug log written line by line.

Usage: orca_launcher.py DEBUG_LOG [orca options]

Orca opens its debug log with a block buffer, so a check that reads what it
spoke would see nothing until it ends. This runs Orca's own start script with
the log opened line-buffered instead, at the level that records every
"SPEECH OUTPUT". The check's Orca runs on a bus and a display of its own, so
Orcas of other sessions of the same user neither stop it nor see it: the
look for them is left out, and the process keeps its own name.
"""
import importlib.machinery
import sys
import types

ORCA = "/usr/bin/orca"


def main():
    log_path = sys.argv[1]
    # Orca's start script has no ".py" ending: it is loaded by its path as a
    # module of its own, so its functions can be replaced before main() runs.
    loader = importlib.machinery.SourceFileLoader("orca_start_script", ORCA)
    script = types.ModuleType("orca_start_script")
    script.__file__ = ORCA
    script.__loader__ = loader
    loader.exec_module(script)
    from orca import debug

    debug.debugLevel = debug.LEVEL_INFO
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log_path, "w", buffering=1, encoding="utf-8")
    script.otherOrcas = lambda: []
    script.setProcessName = lambda name: None
    sys.argv = [ORCA] + sys.argv[2:]
    return script.main()


if __name__ == "__main__":
    sys.exit(main())
