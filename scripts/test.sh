#!/usr/bin/env bash
# Installs what is missing, builds Quarvel and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
scripts/build.sh
cd build
ctest --output-on-failure --timeout 600
