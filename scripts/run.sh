#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Quarvel and starts it on the default embedded SQLite database.
# Started like this, Quarvel finds its files as an installed one does: in the user's folders
# (~/.config/Quarvel, ~/.local/share/Quarvel), where its first start creates config.ini and the
# database itself, with the shipped files from build/share/quarvel. With QUARVEL_HOME set, that
# folder is the program folder instead and gets the default config.ini and database here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
if [[ -f build/bin/config.ini ]]; then
  echo "Note: build/bin/config.ini makes build/bin a portable program folder, and Quarvel runs" \
       "from there; the tests need it moved away." >&2
fi
if [[ -n "${QUARVEL_HOME:-}" ]]; then
  home="$QUARVEL_HOME"
  mkdir -p "$home"
  if [[ ! -f "$home/config.ini" ]]; then
    cp dist/config.ini "$home/config.ini"
    echo "Created $home/config.ini"
    # The program never creates a database in a folder named to it; the set-up tool does, once.
    if [[ ! -f "$home/measurement.db" ]]; then
      build/bin/quarvel-admin init
    fi
  fi
  # The language file and the sample report layouts, once.
  [[ -f "$home/quarvel.sil" ]] || cp dist/quarvel.sil "$home/quarvel.sil"
  [[ -d "$home/layouts" ]] || cp -r dist/layouts "$home/layouts"
fi
exec build/bin/quarvel "$@"
