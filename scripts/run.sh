#!/usr/bin/env bash
# Installs what is missing, builds Quarvel and starts it. On the first run the default config.ini
# (embedded SQLite database) is put beside the executable and quarvel-admin creates the database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
home="${QUARVEL_HOME:-$PWD/build/bin}"
mkdir -p "$home"
if [[ ! -f "$home/config.ini" ]]; then
  cp dist/config.ini "$home/config.ini"
  echo "Created $home/config.ini"
fi
# The program never creates a database itself; the default one is made once by quarvel-admin.
if [[ ! -f "$home/measurement.db" ]] &&
   grep -qiE '^[[:space:]]*ConnectionString[[:space:]]*=[[:space:]]*Driver=QSQLITE;Database=measurement\.db[[:space:]]*$' \
     "$home/config.ini"; then
  QUARVEL_HOME="$home" build/bin/quarvel-admin init
fi
# The build puts the language file into build/bin; another program directory gets a copy once.
if [[ ! -f "$home/quarvel.sil" ]]; then
  cp dist/quarvel.sil "$home/quarvel.sil"
fi
exec build/bin/quarvel "$@"
