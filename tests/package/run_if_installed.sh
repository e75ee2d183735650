#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the command when its program is installed; otherwise says so and exits
# 77, which ctest reports as a skipped test.
if ! command -v "$1" >/dev/null 2>&1; then
  echo "skipped: $1 is not installed"
  exit 77
fi
exec "$@"
