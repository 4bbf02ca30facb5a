#!/usr/bin/env bash
# Sets up the machine, builds, and starts Wendlow with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${CORVELLE_BUILD_DIR:-build}/bin/corvelle" "$@"
