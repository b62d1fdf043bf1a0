#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the package that scripts/package.sh built and uses it as a new user of the machine
# would: quarvel-admin --help and init from /usr/bin as a user who is not root and whose home is
# empty, then the program itself under a virtual display, started with no configuration anywhere:
# it must set itself up in that user's folders and show its window. Needs root; removes the
# package and the user again at the end. Every failing step stops the script with a message.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "check-package: $*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || fail "needs root (it installs the package and adds a user)"
version=$(sed -n 's/^project(Quarvel VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb="$PWD/quarvel_${version}_amd64.deb"
[[ -f "$deb" ]] || fail "$deb is missing; run scripts/package.sh first"
[[ ! -e /etc/quarvel/config.ini ]] || fail "/etc/quarvel/config.ini exists, so no start here is a first one"

user=quarvel-check
work=$(mktemp -d /tmp/quarvel-check.XXXXXX)
shot_dir="$PWD/build-package"
cleanup() {
  set +e
  apt-get purge -y -qq quarvel >/dev/null 2>&1
  userdel "$user" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

echo "== installing $deb"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null || fail "apt-get could not install $deb"
for file in /usr/bin/quarvel /usr/bin/quarvel-admin /usr/bin/quarvel-balance-sim /usr/bin/quarvel-balance-monitor \
            /usr/share/quarvel/quarvel.sil /usr/share/quarvel/config.ini /usr/share/quarvel/layouts/Liste.qrl \
            /usr/share/applications/com.volbrin.quarvel.desktop \
            /usr/share/icons/hicolor/scalable/apps/com.volbrin.quarvel.svg \
            /usr/share/metainfo/com.volbrin.quarvel.metainfo.xml /usr/share/man/man1/quarvel.1.gz \
            /usr/share/man/man1/quarvel-admin.1.gz /usr/share/man/man1/quarvel-balance-sim.1.gz \
            /usr/share/man/man1/quarvel-balance-monitor.1.gz /usr/share/doc/quarvel/copyright; do
  [[ -f "$file" ]] || fail "the package did not install $file"
done

id "$user" >/dev/null 2>&1 || useradd --no-create-home --home-dir /nonexistent --shell /bin/sh "$user"
chmod 755 "$work"
# A user's session as a display manager starts it: only HOME, PATH, USER and the language.
as_user() {
  local home=$1
  shift
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
new_home() {
  local home="$work/$1"
  mkdir "$home"
  chown "$user": "$home"
  echo "$home"
}

echo "== quarvel-admin --help"
home=$(new_home admin)
help=$(cd "$home" && as_user "$home" /usr/bin/quarvel-admin --help) || fail "quarvel-admin --help failed"
grep -q "quarvel-admin init" <<<"$help" || fail "quarvel-admin --help did not show the usage: $help"

echo "== quarvel-admin init"
(cd "$home" && as_user "$home" /usr/bin/quarvel-admin init) || fail "quarvel-admin init failed"
[[ -f "$home/.config/Quarvel/config.ini" ]] || fail "init made no $home/.config/Quarvel/config.ini"
cmp -s "$home/.config/Quarvel/config.ini" /usr/share/quarvel/config.ini || fail "init's config.ini is not the shipped one"
tables=$(sqlite3 "$home/.local/share/Quarvel/measurement.db" .tables) || fail "init made no readable database"
grep -qw Measurement <<<"$tables" || fail "init's database has no table Measurement: $tables"

echo "== quarvel's first start under a virtual display"
home=$(new_home gui)
chmod 777 "$shot_dir"
as_user "$home" xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
  cd "$HOME"
  /usr/bin/quarvel > quarvel.out 2>&1 &
  pid=$!
  # The window is shown at once; the first start then names its files in a message box.
  for i in $(seq 1 30); do
    sleep 1
    if xwininfo -root -tree | grep -q "\"Quarvel\""; then break; fi
  done
  sleep 2
  xwininfo -root -tree > windows.txt
  import -window root first-start.png
  kill -0 $pid || { echo "quarvel ended by itself" >> quarvel.out; exit 1; }
  kill $pid
  wait $pid 2>/dev/null
  exit 0' || fail "the installed program did not keep running: $(cat "$home/quarvel.out" 2>/dev/null)"
grep -q '"Quarvel"' "$home/windows.txt" || fail "no window titled Quarvel appeared: $(cat "$home/windows.txt")"
[[ -f "$home/.config/Quarvel/config.ini" ]] || fail "the first start made no $home/.config/Quarvel/config.ini"
tables=$(sqlite3 "$home/.local/share/Quarvel/measurement.db" .tables) || fail "the first start made no database"
grep -qw Measurement <<<"$tables" || fail "the first start's database has no table Measurement: $tables"
cp "$home/first-start.png" "$shot_dir/first-start.png"
echo "== the installed program set itself up and showed its window (screenshot: $shot_dir/first-start.png)"
