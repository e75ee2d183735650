#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence's SPDX line at the top of every source file that lacks it:
# "// ..." in C++ sources and headers and Windows resource scripts, "# ..." in
# CMake files and shell scripts (after the "#!" line where there is one).
# Files that already carry an SPDX line are left as they are, so running it
# again changes nothing.
#
#   tools/add-spdx.sh [FOLDER]          add the line (default: the clone's root)
#   tools/add-spdx.sh --check [FOLDER]  list the files without the line; exit 1
#                                       when there are any
set -euo pipefail

check=0
if [ "${1-}" = --check ]; then
  check=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

line_id="SPDX-License-Identifier: GPL-3.0-or-later"

# Every file of the tree: the tracked and the new ones where the folder is a
# git clone's root, otherwise all files outside build folders.
list_files() {
  local top
  top=$(git rev-parse --show-toplevel 2>/dev/null) || top=
  if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(pwd -P)" ]; then
    git ls-files --cached --others --exclude-standard -z | tr '\0' '\n' | sort -u
  else
    find . \( -name .git -o -name 'build*' \) -prune -o -type f -print | sed 's|^\./||' | sort
  fi
}

# The comment leader of a source file, nothing for any other file.
leader_of() {
  local file=$1
  case $file in
    examples/* | tests/fuzz/corpus/* | */.git/*) return ;;
  esac
  case ${file##*/} in
    *.cpp | *.cc | *.cxx | *.h | *.hh | *.hpp | *.hxx | *.ipp | *.rc | *.rc.in) echo "//" ;;
    CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.bash) echo "#" ;;
    *.*) ;;
    *)
      # A script without an extension, known by its "#!" line.
      if head -n 1 -- "$file" 2>/dev/null | grep -Eq '^#!.*[/ ](ba|da)?sh( |$)'; then
        echo "#"
      fi
      ;;
  esac
}

# Whether the file's head (its first line, or the one after "#!") already
# holds an SPDX line.
has_spdx() {
  head -n 3 -- "$1" | grep -q 'SPDX-License-Identifier:'
}

missing=0
while IFS= read -r file; do
  if [ ! -f "$file" ] || [ -L "$file" ]; then continue; fi
  leader=$(leader_of "$file")
  [ -n "$leader" ] || continue
  if [ $check = 1 ]; then
    head -n 3 -- "$file" | grep -qxF "$leader $line_id" || {
      echo "$file"
      missing=$((missing + 1))
    }
    continue
  fi
  has_spdx "$file" && continue
  text="$leader $line_id"
  if [ ! -s "$file" ]; then
    printf '%s\n' "$text" >"$file"
  elif [ "$leader" = "#" ] && head -n 1 -- "$file" | grep -q '^#!'; then
    sed -i "1a\\
$text" -- "$file"
  else
    sed -i "1i\\
$text" -- "$file"
  fi
  echo "added: $file"
done < <(list_files)

if [ $check = 1 ] && [ $missing -gt 0 ]; then
  echo "$missing source files lack the line '$line_id' (tools/add-spdx.sh adds it)" >&2
  exit 1
fi
exit 0
