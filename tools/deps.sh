#!/usr/bin/env bash
# Installs the Debian packages that are missing for building (deps.sh build)
# or for building and testing (deps.sh test). Uses sudo when not root.
set -euo pipefail
build=(cmake g++ libcli11-dev nlohmann-json3-dev libproj-dev proj-data libgdal-dev libcpp-httplib-dev pkgconf libjs-leaflet)
test=(python3 libgtest-dev libmpfr-dev libgmp-dev tmux proj-bin gdal-bin python3-pyproj chromium chromium-driver
      python3-selenium)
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
