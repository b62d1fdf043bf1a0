#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command with a throw-away PostgreSQL cluster: initdb into a temporary folder as user
# postgres, start it on a free local port, create a role and database, export QUARVEL_TEST_PG
# for the tests, and stop and remove the cluster afterwards. Without PostgreSQL's server binaries
# (or without root to switch to user postgres) the command runs alone and the PostgreSQL tests
# skip themselves.
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -n "${QUARVEL_TEST_PG:-}" ]]; then
  exec "$@"
fi
if [[ -z "$bindir" || ! -x "$bindir/initdb" || $(id -u) -ne 0 ]] || ! id postgres >/dev/null 2>&1; then
  echo "with-postgres: no PostgreSQL server available; PostgreSQL tests will be skipped." >&2
  exec "$@"
fi

dir=$(mktemp -d /tmp/quarvel-pg.XXXXXX)
chown postgres: "$dir"
as_postgres() { runuser -u postgres -- "$@"; }
cleanup() {
  as_postgres "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_postgres "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
# One role must give a password (scram), so that a wrong one can be tested; the others are trusted.
as_postgres sed -i '1i host all quarvel_test_pw 127.0.0.1/32 scram-sha-256' "$dir/data/pg_hba.conf"
as_postgres "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
  -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }
as_postgres "$bindir/psql" -h 127.0.0.1 -p "$port" -U postgres -q -v ON_ERROR_STOP=1 \
  -c "CREATE ROLE quarvel_test LOGIN" -c "CREATE DATABASE quarvel_test OWNER quarvel_test" \
  -c "CREATE ROLE quarvel_test_pw LOGIN PASSWORD 'richtig-geheim'" >/dev/null

export QUARVEL_TEST_PG="Driver=QPSQL;Host=127.0.0.1;Port=$port;Database=quarvel_test;User=quarvel_test"
# A role that logs in with a password only (tests give it a wrong one).
export QUARVEL_TEST_PG_PASSWORD_ROLE=quarvel_test_pw
# Tests that need the server to go away and come back stop and start it with these.
export QUARVEL_TEST_PG_STOP="runuser -u postgres -- $bindir/pg_ctl -D $dir/data -w -m fast stop"
export QUARVEL_TEST_PG_START="runuser -u postgres -- $bindir/pg_ctl -D $dir/data -l $dir/server.log -w -o '-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off' start"
echo "with-postgres: PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') on port $port" >&2
set +e
"$@"
rc=$?
set -e
exit $rc
