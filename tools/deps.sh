#!/usr/bin/env bash
# Installs the Debian packages that are missing for building (deps.sh build)
# or for building and testing (deps.sh test). Uses sudo when not root.
set -euo pipefail
# The Python module (pybind11, for the system's python3 with NumPy) is part
# of the build; its GeoPandas, Dask and QGIS parts are tested with the rest.
# The map server (cpp-httplib) and its page (Leaflet) are part of the build;
# the page is tested in Chromium through its driver and Selenium.
build=(cmake g++ libcli11-dev nlohmann-json3-dev libproj-dev proj-data libgdal-dev libgmp-dev
  pybind11-dev python3-dev python3-numpy libcpp-httplib-dev pkgconf libjs-leaflet)
test=(python3 libgtest-dev libmpfr-dev libgmp-dev tmux proj-bin gdal-bin python3-pyproj
  python3-geopandas python3-shapely python3-dask python3-distributed qgis python3-qgis
  chromium chromium-driver python3-selenium)
case "${1:-build}" in
  build) want=("${build[@]}") ;;
  test) want=("${build[@]}" "${test[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
need=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
# npm fetches the page's web assets (nomen/web/package-lock.json); a Node.js
# from elsewhere may bring its own npm, which is then used as it is.
command -v npm > /dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi
