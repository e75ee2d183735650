#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the German man page, gzip-compressed, from the program's --help text
# and the sections of the include file. help2man's German headings need a
# German locale; where the system has none, one is compiled into the scratch
# folder. The page's date is the latest changelog entry's, so that the same
# sources give the same page.
# Arguments: program, include file, changelog, output (.gz), scratch folder.
set -eu
program=$1 include=$2 changelog=$3 output=$4 scratch=$5

locale=de_DE.UTF-8
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\{0,1\}8'; then
  mkdir -p "$scratch"
  if [ ! -f "$scratch/$locale/LC_CTYPE" ]; then
    localedef -i de_DE -f UTF-8 "$scratch/$locale" ||
      [ -f "$scratch/$locale/LC_CTYPE" ] || {
        echo "manpage.sh: cannot build the German locale (Debian package: locales)" >&2
        exit 1
      }
  fi
  LOCPATH=$scratch
  export LOCPATH
fi

SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
version=$("$program" --version)

LC_ALL=C.UTF-8 help2man --locale="$locale" --no-info --section=1 \
  --version-string="tarnvik ${version#* }" --source="$version" \
  --include="$include" --output="$output.tmp" "$program"
gzip -9n -c "$output.tmp" >"$output"
rm -f "$output.tmp"
