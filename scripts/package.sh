#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package quarvel_<version>_amd64.deb into the top folder: the programs alone
# (no tests) in build-package/, a Release build with Debian's hardening flags, installed under /usr
# by CPack's DEB generator with the dependencies dpkg-shlibdeps computes. Then checks it as Debian
# does: lintian with no errors, the desktop entry, and the AppStream metainfo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

dir=build-package
version=$(sed -n 's/^project(Quarvel VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
changelog_version=$(sed -n '1s/^quarvel (\([^)]*\)).*/\1/p' packaging/changelog)
if [[ "$changelog_version" != "$version" ]]; then
  echo "package: packaging/changelog starts with $changelog_version, the project is $version;" \
       "add a changelog entry for $version first." >&2
  exit 1
fi

if [[ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" --parallel "${QUARVEL_JOBS:-2}"

deb="quarvel_${version}_amd64.deb"
rm -f "$dir/$deb"
(cd "$dir" && cpack -G DEB >/dev/null)
[[ -f "$dir/$deb" ]] || { echo "package: CPack made no $dir/$deb" >&2; exit 1; }

# What a distribution would check. lintian fails on errors and shows the rest.
lintian --fail-on error --info "$dir/$deb"
contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$dir/$deb" "$contents"
desktop-file-validate "$contents"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$contents"/usr/share/metainfo/*.metainfo.xml

cp "$dir/$deb" .
echo "Built $deb: install it with  apt install ./$deb"
