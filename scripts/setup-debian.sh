#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, running and testing Quarvel need.
# As root it runs apt-get; otherwise it prints the command to run.
set -euo pipefail

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config clang-format
  # Qt 6: Core/Gui/Widgets/Sql/PrintSupport/Test come with qt6-base-dev
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools
  # Qt's private GUI headers (keys sent to a window a modal window has just blocked are handed
  # on) and Qt Multimedia for the bench's sounds
  qt6-base-private-dev qt6-multimedia-dev
  # Qt Charts for the archive's control chart and histogram; Debian's qt6-charts-dev needs
  # libqt6opengl6-dev's CMake files without depending on it
  qt6-charts-dev libqt6opengl6-dev
  # platform plugins (xcb, offscreen) and a font for the windows
  qt6-qpa-plugins fonts-dejavu-core
  # Qt's own texts (message-box buttons) in German and Italian
  qt6-translations-l10n
  # database drivers: embedded default, shared server, Access files through ODBC
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  # tests: an old release's SQLite file opened through ODBC, as an Access file is opened
  unixodbc libsqliteodbc
  # the archive reads SQLite's rows straight from the library that Qt's driver uses
  libsqlite3-dev
  # SHA-256 with the processor's SHA instructions for the audit trail's chain
  libssl-dev
  # report templates and spreadsheet export
  libkainjow-mustache-dev zlib1g-dev
  # tests: a virtual display, an independent xls reader, a database server, the sqlite shell,
  # strace to kill a saving process at each of its writes
  xvfb xauth python3-xlrd postgresql sqlite3 strace
  # spreadsheet tests and benchmark: more independent readers and the writers we compare with
  libreoffice-calc-nogui xlsx2csv python3-xlwt python3-openpyxl
  # reports: Arial's metric twin for layouts, a PDF text reader for tests, LibreOffice for the
  # print benchmark's comparison, GNU time for the printing command's own peak memory
  fonts-liberation poppler-utils libreoffice-writer-nogui time
  # the Debian package: CPack's computed dependencies and Debian's build flags, its checks, and
  # the installed program's first start under a virtual display (window list, screenshot)
  dpkg-dev file lintian desktop-file-utils appstream x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "These Debian packages are missing; install them as root and run this again:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
