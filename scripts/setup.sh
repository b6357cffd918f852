#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and run the programs, and builds them into
# build/ without tests and benchmarks (.ci/run builds those).
# Usage: scripts/setup.sh [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh scripts/packages-runtime.txt scripts/packages-build.txt

if [[ "${1:-}" != "--no-build" ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF
  cmake --build build
fi
