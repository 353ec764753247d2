#!/usr/bin/env bash
# ./run.sh demo | ./run.sh test — installs what is missing, builds, and runs.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

packages=(cmake g++ pkg-config qt6-base-dev qt6-webengine-dev libjpeg62-turbo-dev libxcb1-dev
          libxcb-ewmh-dev libgtest-dev libgmock-dev fonts-nanum xvfb xauth libssl-dev dbus-daemon
          openbox python3 dpkg-dev)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "run.sh: installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)"
}

case "${1:-}" in
  test)
    install_missing
    build
    cd build
    ctest --output-on-failure -j"$(nproc)" </dev/null
    ;;
  demo)
    install_missing
    build
    exec "$here/tools/demo.sh" "$here/build"
    ;;
  *)
    echo "usage: ./run.sh demo | ./run.sh test" >&2
    exit 2
    ;;
esac
