#!/usr/bin/env bash
# CI (run as root): builds the Debian package and checks it with lintian (errors fail), installs it with apt-get,
# starts the installed launcher as an ordinary user under Xvfb and waits for the sign-in window on the data
# folder's sample database (and passed the lab server's line of /etc/muzyka.conf), reinstalls it (the database stays the same file), then removes and purges it and
# checks that the data folder and its database are still there.
# PACKAGE_CHECK_USER names the user (made with useradd if absent, default "pupil"); PACKAGE_CHECK_DISPLAY a
# display number for Xvfb (default: the first free one).
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package_check.sh: run it as root (it installs the package)" >&2; exit 1; }

data=/var/lib/muzyka
database=$data/Primer.mdb
user=${PACKAGE_CHECK_USER:-pupil}
work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package_check.sh: $*" >&2
  exit 1
}
# apt-get, quietly: its output goes to a log shown on failure and kept in $work/apt.log.
apt_quiet() {
  apt-get -y -qq -o Dpkg::Use-Pty=0 "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; return 1; }
}
# Waits up to $1 seconds for the command after it to succeed.
within() {
  local seconds=$1
  shift
  for _ in $(seq "$seconds"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 1
  done
  return 1
}

echo "== package"
bash scripts/package.sh
deb=$(ls build/muzyka_*_amd64.deb)

echo "== lintian $deb"
lintian --fail-on error "$deb" || fail "lintian reports errors"
qt_abi=$(dpkg-query -W -f='${Provides}' libqt6core6 | grep -o 'qt6-base-abi (= [^)]*)')
dpkg-deb -f "$deb" Depends | grep -qF "$qt_abi" || fail "the package does not depend on $qt_abi"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/muzyka.desktop"
appstreamcli validate-tree --no-net "$work/tree"

echo "== install"
export DEBIAN_FRONTEND=noninteractive
if dpkg-query -W -f='${Status}' muzyka 2>/dev/null | grep -q 'install ok installed'; then
  apt_quiet purge muzyka
fi
apt_quiet install "./$deb"
[ -f "$database" ] || fail "the sample database $database was not made"
before=$(stat -c '%i %Y' "$database")

echo "== start as $user"
if ! id "$user" >/dev/null 2>&1; then
  useradd -m -G users "$user"
fi
id -nG "$user" | grep -qw users || fail "user $user is not in the group users that may write $data"
runuser -u "$user" -- test -w "$database" || fail "user $user cannot write $database"
chown "$user" "$work"
if [ -n "${PACKAGE_CHECK_DISPLAY:-}" ]; then
  Xvfb ":$PACKAGE_CHECK_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  echo "$PACKAGE_CHECK_DISPLAY" >"$work/display"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
fi
within 20 test -s "$work/display" || fail "Xvfb did not start"
display=:$(head -1 "$work/display")
within 20 xdpyinfo -display "$display" || fail "Xvfb on $display takes no clients"
kill -0 "$xvfb" 2>/dev/null || fail "Xvfb could not take the display $display"
# Starts the installed program as the pupil, from a login's environment, nothing of this shell's.
start_program() {
  rm -f "$work/pid"
  runuser -u "$user" -- env -i HOME="$(getent passwd "$user" | cut -d: -f6)" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$display" sh -c 'echo $$ >"$0"; exec muzyka' "$work/pid" >"$work/program.log" 2>&1 &
  within 10 test -s "$work/pid" || fail "the launcher did not start"
  program=$(cat "$work/pid")
}
export LC_ALL=C.UTF-8 DISPLAY="$display"
# The lab server's line of the settings file reaches the program, which reports the server it cannot reach
# (the settings file is kept aside and put back); the data folder, only read then, is made read-only meanwhile
# and no warning about it may come.
cp -p /etc/muzyka.conf "$work/muzyka.conf"
data_mode=$(stat -c %a "$data")
chmod a-w "$data"
server_line="MUZYKA_SERVER='postgresql://LOGIN:PASSWORD@server.invalid:5432/muzyka?sslmode=require&connect_timeout=5'"
echo "$server_line" >>/etc/muzyka.conf
start_program
if ! within 60 xdotool search --onlyvisible --name '^Музыка$'; then
  cp -p "$work/muzyka.conf" /etc/muzyka.conf
  chmod "$data_mode" "$data"
  cat "$work/program.log" >&2
  fail "no report of the lab server it cannot reach within 60 seconds"
fi
cp -p "$work/muzyka.conf" /etc/muzyka.conf
chmod "$data_mode" "$data"
! grep -q 'нельзя писать' "$work/program.log" || fail "the launcher warns of the data folder with a lab server"
tr '\0' '\n' <"/proc/$program/environ" | grep -qxF "MUZYKA_SERVER=postgresql://LOGIN:PASSWORD@server.invalid:5432/muzyka?sslmode=require&connect_timeout=5" ||
  fail "the launcher does not pass MUZYKA_SERVER from /etc/muzyka.conf"
kill "$program"
within 10 sh -c "! kill -0 $program 2>/dev/null" || fail "the program did not end"
# Without the line: the data folder's database.
start_program
if ! within 60 xdotool search --onlyvisible --name '^Авторизация$'; then
  cat "$work/program.log" >&2
  fail "no sign-in window \"Авторизация\" within 60 seconds"
fi
[ "$(readlink "/proc/$program/cwd")" = "$data" ] || fail "the program does not run in $data"
# Without arguments the tool prints its usage and exits with 2; pipefail would count that exit code.
usage=$(/opt/muzyka/muzyka_server 2>&1 || true)
grep -q 'muzyka_server setup' <<<"$usage" || fail "the installed muzyka_server does not run"
usage=$(/opt/muzyka/muzyka_questions 2>&1 || true)
grep -q 'muzyka_questions import' <<<"$usage" || fail "the installed muzyka_questions does not run"
/opt/muzyka/muzyka_questions export "$database" 'Звукоряд' "$work/topic.xml" >/dev/null ||
  fail "the installed muzyka_questions does not export a topic of the data folder's database"
grep -q '<quiz>' "$work/topic.xml" || fail "muzyka_questions wrote no Moodle XML"
ls -l "/proc/$program/fd" | grep -qF -- "-> $database" || fail "the program has not opened $database"
# A failure to open the database would show the failure report, captioned with the program's title.
! xdotool search --onlyvisible --name '^Музыка$' >/dev/null || fail "the program shows a failure report"
if command -v import >/dev/null; then
  import -window root build/package_check.png 2>/dev/null || true
fi
kill "$program"
program=""
unset DISPLAY

echo "== reinstall, remove, purge"
apt_quiet install --reinstall "./$deb"
[ "$(stat -c '%i %Y' "$database")" = "$before" ] || fail "reinstalling replaced $database"
apt_quiet remove muzyka
[ -f "$database" ] || fail "removing the package deleted $database"
[ ! -e /opt/muzyka/Музыка ] || fail "removing the package left the program"
apt_quiet purge muzyka
grep '^muzyka:' "$work/apt.log" || fail "purging does not say what it leaves"
grep -q "$data" "$work/apt.log" || fail "purging does not say that it leaves $data"
[ -f "$database" ] || fail "purging the package deleted $database"
echo "package_check.sh: the package installs, starts for $user on $database and leaves the database when removed"
