#!/usr/bin/env bash
# Builds everything and runs every test. Installs the Debian packages the
# build and the tests need when they are missing (tools/deps.sh: the nomen
# libraries, GoogleTest, MPFR as the numeric reference, tmux as the real
# terminal of the end-to-end tests, PROJ's and GDAL's command lines and
# pyproj as the references of the coordinate and layer tests, GeoPandas,
# Dask and QGIS for the Python module's and the QGIS plugin's tests,
# Chromium, its driver and Selenium for the map page's browser test).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh test

jobs=$(nproc)
cmake -S . -B build -DNOMEN_TESTS=ON -DNOMEN_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
