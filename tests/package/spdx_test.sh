#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs tools/add-spdx.sh on a small tree of every kind of file it knows and
# checks where the line went, that other files stay as they were, that a
# second run changes nothing, and that --check tells the two states apart.
# Arguments: the script, a scratch folder.
set -euo pipefail
script=$1 out=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$out" "$out.git"
mkdir -p "$out/src" "$out/cmake" "$out/tools" "$out/examples" "$out/build/gen" "$out/docs"
cd "$out"
printf '#include <cstdio>\nint main() { return 0; }\n' >src/main.cpp
: >src/empty.h
printf '// SPDX-License-Identifier: GPL-3.0-or-later\n#pragma once\n' >src/done.h
printf 'add_subdirectory(src)\n' >CMakeLists.txt
printf 'set(X 1)\n' >cmake/toolchain.cmake
printf '#!/bin/sh\necho hi\n' >tools/run.sh
printf '#!/usr/bin/env bash\necho hi\n' >tools/ci
printf 'echo no shebang\n' >tools/plain.sh
printf 'plain text\n' >tools/notes
printf '1 BITMAP "x.bmp"\n' >src/app.rc.in
printf 'int sample;\n' >examples/sample.cpp
printf 'int generated;\n' >build/gen/gen.cpp
printf 'Some text\n' >docs/readme.md
chmod 755 tools/run.sh tools/ci
# The same tree as a git clone, whose files the script takes from git.
if command -v git >/dev/null 2>&1; then
  cp -a "$out" "$out.git"
  printf 'build/\n' >"$out.git/.gitignore"
  git -C "$out.git" init -q
fi

"$script" --check "$out" >check.log 2>&1 && fail "--check passed on a tree without the lines"
grep -qx src/main.cpp check.log || fail "--check did not name src/main.cpp"
grep -qx src/done.h check.log && fail "--check named src/done.h, which has the line"

"$script" "$out" >/dev/null
rm -f check.log
line="SPDX-License-Identifier: GPL-3.0-or-later"
expect() { # file, expected whole text
  [ "$(cat "$1")" = "$2" ] || { echo "--- $1:" >&2; cat "$1" >&2; fail "$1 is not as expected"; }
}
expect src/main.cpp "// $line
#include <cstdio>
int main() { return 0; }"
expect src/empty.h "// $line"
expect src/done.h "// $line
#pragma once"
expect CMakeLists.txt "# $line
add_subdirectory(src)"
expect cmake/toolchain.cmake "# $line
set(X 1)"
expect tools/run.sh "#!/bin/sh
# $line
echo hi"
expect tools/ci "#!/usr/bin/env bash
# $line
echo hi"
expect tools/plain.sh "# $line
echo no shebang"
expect src/app.rc.in "// $line
1 BITMAP \"x.bmp\""
expect tools/notes "plain text"
expect examples/sample.cpp "int sample;"
expect build/gen/gen.cpp "int generated;"
expect docs/readme.md "Some text"
if [ ! -x tools/run.sh ] || [ ! -x tools/ci ]; then fail "a script lost its execute bit"; fi

before=$(find . -type f -exec md5sum {} + | sort)
"$script" "$out" >second.log
rm -f second.log
[ "$(find . -type f -exec md5sum {} + | sort)" = "$before" ] || fail "a second run changed files"
"$script" --check "$out" || fail "--check failed after the lines were added"

if command -v git >/dev/null 2>&1; then
  "$script" "$out.git" >/dev/null
  diff -r -x .git -x .gitignore "$out" "$out.git" >&2 || fail "the git clone came out otherwise"
fi
echo "add-spdx.sh: lines added where they belong, second run unchanged"
