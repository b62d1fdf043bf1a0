#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fills a fresh SQLite database with quarvel-admin (default: 1,000,000 finished and 500 active
# measurements) and runs the store's benchmarks on it. With --postgres the same runs on a
# throw-away PostgreSQL cluster (scripts/with-postgres.sh).
#   bench/run-bench.sh [--finished N] [--active M] [--postgres]
set -euo pipefail
cd "$(dirname "$0")/.."
finished=1000000
active=500
postgres=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --finished) finished=$2; shift 2 ;;
    --active) active=$2; shift 2 ;;
    --postgres) postgres=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
bin=build/bin
[[ -x $bin/bench_store && -x $bin/bench_statistics && -x $bin/quarvel-admin ]] || scripts/build.sh

if [[ $postgres -eq 1 ]]; then
  scripts/with-postgres.sh bash -c '
    set -euo pipefail
    [[ -n "${QUARVEL_TEST_PG:-}" ]] || { echo "no PostgreSQL server" >&2; exit 1; }
    "$0/quarvel-admin" init --connection "$QUARVEL_TEST_PG"
    "$0/quarvel-admin" generate --finished "$1" --active "$2" --connection "$QUARVEL_TEST_PG"
    "$0/bench_store" --connection "$QUARVEL_TEST_PG"
    "$0/bench_statistics" --connection "$QUARVEL_TEST_PG"' "$bin" "$finished" "$active"
  exit
fi

dir=$(mktemp -d /tmp/quarvel-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
connection="Driver=QSQLITE;Database=$dir/measurement.db"
$bin/quarvel-admin init --connection "$connection"
$bin/quarvel-admin generate --finished "$finished" --active "$active" --connection "$connection"
$bin/bench_store --connection "$connection"
$bin/bench_statistics --connection "$connection"
