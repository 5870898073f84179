# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts here: the Debian packages Tarvelin needs, and a
# function that installs those that are missing (through sudo when not root).

# What the programs need to build and run.
run_packages=(build-essential cmake pkg-config qt6-base-dev qt6-charts-dev qt6-svg-dev libpcap-dev libwiretap-dev libwsutil-dev
              libglib2.0-dev libcap2-bin fonts-liberation qt6-tools-dev qt6-l10n-tools)
# What the tests, benchmarks, sanitizer runs and the package check need besides.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev tshark tcpdump iproute2 iputils-ping
               netcat-openbsd clang libclang-rt-14-dev xauth xvfb openbox xdotool x11-utils time
               dpkg-dev lintian appstream adduser openssh-server openssh-client)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}
