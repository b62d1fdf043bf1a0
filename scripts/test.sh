#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Quarvel and runs every test; the store's tests also run on a
# throw-away PostgreSQL cluster when the server is installed (scripts/with-postgres.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
cd build
../scripts/with-postgres.sh ctest --output-on-failure --timeout 600
