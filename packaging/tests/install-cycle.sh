#!/usr/bin/env bash
# Installs the packages, runs what they installed, removes and purges them, checking each step.
# Runs as root in a throw-away root (.ci/package-check sets one up); DIR holds the packages.
# Usage: install-cycle.sh DIR
set -euo pipefail
DIR=$1
ARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
REGISTRY=/etc/kestwerk/registry.reg
DRIVER_KEY='[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\vorn_usb]'
PIDS=()
stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  PIDS=()
}
trap stop_all EXIT
trap 'echo "install-cycle.sh: line $LINENO failed" >&2; cat /tmp/manager.log >&2 2>/dev/null || true' ERR
not() { ! "$@"; }
has_driver_key() { grep -qF "$DRIVER_KEY" "$REGISTRY" 2>/dev/null; }

PACKAGES=(vorn-status-display vorn-manager libvornapi-dev libvornapi3)
install_all() { dpkg -i "$DIR"/libvornapi3_*.deb "$DIR"/libvornapi-dev_*.deb \
  "$DIR"/vorn-manager_*.deb "$DIR"/vorn-status-display_*.deb >/dev/null; }

echo "- install"
rm -rf /etc/kestwerk
install_all
for package in "${PACKAGES[@]}"; do
  test "$(dpkg-query -W -f='${db:Status-Status}' "$package")" = installed
done
dpkg -L libvornapi3 | grep -x "/usr/lib/$ARCH/libvornapi.so.3" >/dev/null
dpkg -L libvornapi-dev | grep -x "/usr/include/vornapi/VornApi.h" >/dev/null
dpkg -L libvornapi-dev | grep -x "/usr/lib/$ARCH/libvornapi.so" >/dev/null
for file in /usr/bin/vorn-manager /usr/bin/vorn-client /usr/bin/vorn-lin-node \
    /lib/systemd/system/vorn-manager.service /usr/lib/systemd/user/vorn-manager.service \
    /usr/share/man/man1/vorn-lin-node.1.gz /usr/share/bash-completion/completions/vorn-lin-node \
    /usr/share/doc/vorn-manager/configuration.md /usr/share/doc/vorn-manager/remote.md; do
  dpkg -L vorn-manager | grep -x "$file" >/dev/null
done
dpkg -L vorn-status-display | grep -x /usr/bin/vorn-status-display >/dev/null
getent group vorn >/dev/null
test "$(id -gn vorn-manager)" != ""
has_driver_key
# Enabled by the package: the user unit for every user; the system unit waits for the
# administrator.
test -L /etc/systemd/user/default.target.wants/vorn-manager.service
test ! -e /etc/systemd/system/multi-user.target.wants/vorn-manager.service

echo "- run"
for program in vorn-status-display vorn-manager vorn-client vorn-lin-node; do
  "$program" --version | grep "^$program [0-9]" >/dev/null
done
ldd /usr/bin/vorn-client | grep "=> \(/usr\)\?/lib/$ARCH/libvornapi.so.3 " >/dev/null

# The system-wide manager as its unit starts it: user vorn-manager, group vorn, dialout, in
# /run/vorn-manager. A member of vorn is served; another user is not.
install -d -o vorn-manager -g vorn -m 0750 /run/vorn-manager
setpriv --reuid=vorn-manager --regid=vorn --groups=dialout --no-new-privs \
  vorn-manager --system >/tmp/manager.log 2>&1 &
PIDS+=($!)
useradd --no-create-home --groups vorn vorn-member
useradd --no-create-home vorn-outsider
as() { setpriv --reuid="$1" --regid="$1" --init-groups "${@:2}"; }
for _ in $(seq 100); do
  as vorn-member vorn-client --state >/dev/null 2>&1 && break
  sleep 0.1
done
as vorn-member vorn-client --state
if as vorn-outsider vorn-client --socket /run/vorn-manager/vorn-manager.sock --state \
    >/dev/null 2>&1; then
  echo "a user outside group vorn was served"; exit 1
fi
test "$(stat -c '%U:%G %a' /run/vorn-manager/vorn-manager.sock)" = "vorn-manager:vorn 660"

# A LIN application built against the installed library, through pkg-config and CMake.
cc -o /tmp/lin-app-pc "$DIR/lin-app/lin-app.c" $(pkg-config --cflags --libs vornapi)
as vorn-member /tmp/lin-app-pc
cmake -S "$DIR/lin-app" -B /tmp/lin-app-build -G Ninja >/dev/null
cmake --build /tmp/lin-app-build >/dev/null
as vorn-member /tmp/lin-app-build/lin-app

as vorn-member env HOME=/tmp QT_QPA_PLATFORM=offscreen \
  vorn-status-display --screenshot /tmp/monitor.png
test -s /tmp/monitor.png
stop_all
rm -rf /run/vorn-manager /tmp/lin-app-build /tmp/lin-app-pc /tmp/monitor.png
userdel vorn-member
userdel vorn-outsider

echo "- remove and purge"
dpkg -r "${PACKAGES[@]}" >/dev/null
not has_driver_key
test ! -e "$REGISTRY" # the package made the file, and it holds nothing else
dpkg -P "${PACKAGES[@]}" >/dev/null
test ! -e /var/lib/vorn-status-display
test ! -e /etc/systemd/system/multi-user.target.wants/vorn-manager.service
test ! -e /etc/systemd/user/default.target.wants/vorn-manager.service

echo "- a driver key that was there before stays; other keys stay"
mkdir -p /etc/kestwerk
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"Kept"=dword:00000007\r\n' \
  >"$REGISTRY"
cp "$REGISTRY" /tmp/registry-before
install_all
has_driver_key
grep -q '"Kept"=dword:00000007' "$REGISTRY"
dpkg -P "${PACKAGES[@]}" >/dev/null
cmp "$REGISTRY" /tmp/registry-before # exactly as it was

printf 'Windows Registry Editor Version 5.00\r\n\r\n%s\r\n"Start"=dword:00000003\r\n' \
  "$DRIVER_KEY" >"$REGISTRY"
cp "$REGISTRY" /tmp/registry-before
install_all
dpkg -P "${PACKAGES[@]}" >/dev/null
cmp "$REGISTRY" /tmp/registry-before
rm -rf /etc/kestwerk /tmp/registry-before

echo "- upgrade: an enabled system unit runs the new program afterwards, a disabled one stays off"
# The service manager as the maintainer scripts see it (deb-systemd-invoke): systemd's runtime
# directory, systemctl, and no policy that forbids starting services.
mkdir -p /run/systemd/system
install -m 0755 "$DIR/systemctl-stand-in" /usr/local/sbin/systemctl
export PATH=/usr/local/sbin:$PATH
[[ ! -e /usr/sbin/policy-rc.d ]] || mv /usr/sbin/policy-rc.d /tmp/policy-rc.d.saved
manager_pid() { cat /tmp/vorn-manager.service.pid 2>/dev/null; }
manager_runs() { [[ -n $(manager_pid) ]] && kill -0 "$(manager_pid)" 2>/dev/null; }
# The same packages under a later version: dpkg replaces every file, as a real upgrade does.
repack() {
  local version=$1 deb old unpacked
  mkdir -p "/tmp/upgrade-$version"
  for deb in "$DIR"/{libvornapi3,libvornapi-dev,vorn-manager,vorn-status-display}_*.deb; do
    unpacked=$(mktemp -d)
    dpkg-deb -R "$deb" "$unpacked"
    old=$(sed -n 's/^Version: //p' "$unpacked/DEBIAN/control")
    sed -i -e "s/^Version: .*/Version: $version/" -e "s/(= $old)/(= $version)/g" \
      "$unpacked/DEBIAN/control"
    dpkg-deb -b "$unpacked" "/tmp/upgrade-$version/" >/dev/null
    rm -rf "$unpacked"
  done
}
base=$(dpkg-deb -f "$DIR"/vorn-manager_*.deb Version)
repack "$base+up1"
repack "$base+up2"
install_all
useradd --no-create-home --groups vorn vorn-member
not manager_runs # installed, not enabled: not started
systemctl enable vorn-manager.service
systemctl start vorn-manager.service
for _ in $(seq 100); do as vorn-member vorn-client --state >/dev/null 2>&1 && break; sleep 0.1; done
before=$(manager_pid)
dpkg -i /tmp/upgrade-"$base"+up1/*.deb >/dev/null
test "$(dpkg-query -W -f='${Version}' vorn-manager)" = "$base+up1"
manager_runs
test "$(manager_pid)" != "$before"
test "$(readlink "/proc/$(manager_pid)/exe")" = /usr/bin/vorn-manager # not "(deleted)"
for _ in $(seq 100); do as vorn-member vorn-client --state >/dev/null 2>&1 && break; sleep 0.1; done
as vorn-member vorn-client --state >/dev/null
systemctl disable vorn-manager.service
systemctl stop vorn-manager.service
dpkg -i /tmp/upgrade-"$base"+up2/*.deb >/dev/null
not manager_runs # disabled: the upgrade left it off
systemctl enable vorn-manager.service
systemctl start vorn-manager.service
manager_runs
dpkg -r "${PACKAGES[@]}" >/dev/null
not manager_runs # removing the package stopped it
dpkg -P "${PACKAGES[@]}" >/dev/null
test ! -e /etc/systemd/system/multi-user.target.wants/vorn-manager.service
userdel vorn-member
rm -rf /tmp/upgrade-* /run/systemd/system /usr/local/sbin/systemctl /run/vorn-manager
[[ ! -e /tmp/policy-rc.d.saved ]] || mv /tmp/policy-rc.d.saved /usr/sbin/policy-rc.d
echo "- install cycle passed"
