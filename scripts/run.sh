#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Quarvel and starts it. On the first run the default config.ini
# (embedded SQLite database) is put into the program directory and the empty database created.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
home="${QUARVEL_HOME:-$PWD/build/bin}"
mkdir -p "$home"
if [[ ! -f "$home/config.ini" ]]; then
  cp dist/config.ini "$home/config.ini"
  echo "Created $home/config.ini"
  # The program never creates a database behind the user's back; the set-up tool does, once.
  if [[ ! -f "$home/measurement.db" ]]; then
    QUARVEL_HOME="$home" build/bin/quarvel-admin init
  fi
fi
# The build puts the language file into build/bin; another program directory gets a copy once.
if [[ ! -f "$home/quarvel.sil" ]]; then
  cp dist/quarvel.sil "$home/quarvel.sil"
fi
# The sample report layouts likewise.
if [[ ! -d "$home/layouts" ]]; then
  cp -r dist/layouts "$home/layouts"
fi
export QUARVEL_HOME="$home"
exec build/bin/quarvel "$@"
