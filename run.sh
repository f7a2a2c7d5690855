#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and the sample generator,
# lays out the data folder and starts ORVANE SCANNER, passing on its arguments (a
# file to open).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target orvane_scanner orvane_make_data
scripts/install-data.sh
exec build/bin/orvane-scanner "$@"
