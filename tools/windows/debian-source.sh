# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build libraries for Windows from Debian's own
# source packages.
#
#   debian_source <work folder> <source package> <version> <folder name>
#
# unpacks the source package into <work folder>/src/<folder name>. The source
# comes from Debian's archive through apt, with a deb-src list of our own
# passed through apt's options: the machine's apt configuration is neither
# read for sources nor changed. apt checks the index's signature with Debian's
# archive keyring and every file against the index's checksums; dpkg-source
# checks them against the .dsc again while it unpacks.
debian_source() {
  local work=$1 package=$2 version=$3 name=$4
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources" \
    "$work/src"
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  cat >"$work/apt/sources/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local apt_options=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$work/apt/sources"
    -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache"
    -o "Debug::NoLocking=true"
  )
  apt-get "${apt_options[@]}" update >&2
  (cd "$work/src" && apt-get "${apt_options[@]}" source --download-only "$package=$version" >&2)
  (cd "$work/src" && dpkg-source -x "$(ls "$work/src/${package}_"*.dsc)" "$name" >&2)
}
