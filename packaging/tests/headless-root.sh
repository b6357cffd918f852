#!/usr/bin/env bash
# A headless lab server: in a fresh minimal Debian 12 root (mmdebstrap, minbase), the manager's
# package alone installs without any graphical toolkit or font, and its manager serves
# vorn-client; then the window's package installs on top and draws a picture of that manager.
# Usage: headless-root.sh DIR   (run as root; DIR holds the .debs; the root is dropped after)
# The apt sources are the host's (/etc/apt/sources.list.d/debian.sources), else deb.debian.org.
set -euo pipefail
if [[ ${1:-} != --inside ]]; then
  DEBS=$(realpath "$1")
  HERE=$(dirname "$(realpath "$0")")
  SOURCES=()
  [[ ! -f /etc/apt/sources.list.d/debian.sources ]] || SOURCES=(/etc/apt/sources.list.d/debian.sources)
  exec mmdebstrap --variant=minbase --mode=root --quiet \
    --customize-hook="mkdir -p \"\$1/tmp/headless\" && cp '$DEBS'/*.deb '$HERE/headless-root.sh' \"\$1/tmp/headless/\"" \
    --customize-hook='chroot "$1" bash /tmp/headless/headless-root.sh --inside' \
    bookworm /dev/null "${SOURCES[@]}"
fi

# In the root.
cd /tmp/headless
trap 'echo "headless-root.sh: line $LINENO failed" >&2; cat /tmp/manager.log >&2 2>/dev/null || true' ERR
apt_install() { DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" >/tmp/apt.log 2>&1 ||
  { tail -30 /tmp/apt.log; exit 1; }; }

echo "- the manager alone"
apt_install ./libvornapi3_*.deb ./vorn-manager_*.deb
toolkit=$(dpkg-query -W -f='${Package}\n' | grep -E '^(libqt|qt6-|libx11-|libwayland|fonts-)' || true)
if [[ -n $toolkit ]]; then
  echo "the manager's package brought a graphical toolkit:"; echo "$toolkit"; exit 1
fi
for program in vorn-manager vorn-client vorn-lin-node; do
  "$program" --version | grep "^$program [0-9]" >/dev/null
done
useradd --create-home engineer
runuser -u engineer -- vorn-manager --socket /tmp/lab.sock >/tmp/manager.log 2>&1 &
manager=$!
for _ in $(seq 100); do
  runuser -u engineer -- vorn-client --socket /tmp/lab.sock --state >/dev/null 2>&1 && break
  sleep 0.1
done
runuser -u engineer -- vorn-client --socket /tmp/lab.sock --state --json | grep -q '"channels"'

echo "- then the window"
apt_install ./vorn-status-display_*.deb
runuser -u engineer -- env QT_QPA_PLATFORM=offscreen HOME=/home/engineer \
  vorn-status-display --socket /tmp/lab.sock --screenshot /tmp/lab.png
test -s /tmp/lab.png
kill "$manager"
wait "$manager" || true
echo "- headless root passed"
