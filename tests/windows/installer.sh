#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of its own: a silent install puts the three
# programs under Program Files, registers and starts the service and adds the window to the
# Start menu; a silent uninstall stops and removes the service and the files and keeps the
# settings. Between the two, vantrelctl.exe sets a check and an update URL on a local provider
# and restarts the service through the window's restart sequence; the restarted service
# updates the provider. An install over the running one replaces the programs and keeps the
# settings. After the uninstall, another install finds the kept settings and updates again;
# a second uninstall, asked to, removes the settings too. A settings key made before the
# install with the default access (users may read it) is closed to users by the install.
# The installer's conventions are checked as well: the full Uninstall key, the service's
# description and recovery, version information in the programs, an open window closed by a
# silent install, and a failed upgrade that starts the service it stopped again.
# Usage: tests/windows/installer.sh (builds the installer first)
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/installer-windows >/dev/null
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
installer=$PWD/build-windows/vantrel-setup-$version.exe

work=$(mktemp -d /tmp/vantrel-wininst.XXXXXX)
peer=
cleanup() {
  [ -z "$peer" ] || kill "$peer" 2>/dev/null || true
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

failures=0
check() {
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
# Waits up to 60 s for the command to succeed: a bound against a hang, generous because Wine
# on a busy machine can take many seconds to start a service.
eventually() {
  local deadline=$(($(date +%s) + 60))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}
service_state() { wine sc query VantrelService </dev/null 2>/dev/null | grep -q "$1"; }
service_gone() { ! service_state STATE; }
updates() { grep -c "provider: update for demo" "$work/provider.out" || true; }
more_updates_than() { [ "$(updates)" -gt "$1" ]; }
settings_key_gone() { ! wine reg query 'HKLM\Software\Vantrel' /reg:32 </dev/null >/dev/null 2>&1; }
program_files="$WINEPREFIX/drive_c/Program Files/Vantrel"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrel/Vantrel Admin.lnk"

wine reg add 'HKLM\Software\Vantrel' /v LogLevel /t REG_DWORD /d 4 /f /reg:32 </dev/null >/dev/null 2>&1
wine "$installer" /S </dev/null >/dev/null 2>&1
key_closed() {
  [ "$(wine build-windows/tests/service_tool.exe key-access 'Software\Vantrel' </dev/null 2>/dev/null |
    tr -d '\r')" = "D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)" ]
}
check "the settings key made before is closed to users" key_closed
check "the programs are under Program Files" \
  test -f "$program_files/vantrel.exe" -a -f "$program_files/vantrel-admin.exe" \
  -a -f "$program_files/vantrelctl.exe" -a -f "$program_files/uninstall.exe"
check "the window is in the Start menu" test -f "$shortcut"
check "the service runs" eventually service_state RUNNING
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrel'
entry=$(wine reg query "$uninstall_key" </dev/null 2>/dev/null | tr -d '\r')
for value in DisplayName DisplayVersion Publisher DisplayIcon EstimatedSize \
  QuietUninstallString NoModify NoRepair; do
  check "the Uninstall key holds $value" grep -q "^ *$value " <<<"$entry"
done
check "the quiet uninstall is silent" grep -q 'QuietUninstallString.*uninstall.exe" /S' <<<"$entry"
check "the service has its description" bash -c "wine reg query \
  'HKLM\\System\\CurrentControlSet\\Services\\VantrelService' /v Description \
  </dev/null 2>/dev/null | grep -q 'Keeps a dynamic DNS name'"
# Wine takes the recovery actions but keeps none, so the call's success is what shows here.
check "the service's recovery actions are accepted" bash -c \
  "wine '$program_files/vantrel.exe' /install </dev/null 2>/dev/null | grep -q 'restarted a minute after a failure'"
# The version resource, as UTF-16 text in each program.
has_version() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); v=lambda t: t.encode("utf-16-le"); sys.exit(0 if v("ProductVersion") in d and v(sys.argv[2]) in d else 1)' "$1" "$version"; }
for program in vantrel vantrel-admin vantrelctl; do
  check "$program.exe carries version information" has_version "$program_files/$program.exe"
done

/usr/bin/python3 scripts/demo_peers.py "$work/http.port" --seconds 300 >"$work/provider.out" 2>&1 &
peer=$!
eventually test -s "$work/http.port"
port=$(cat "$work/http.port")
ctl() { wine "$program_files/vantrelctl.exe" "$@" </dev/null; }
ctl set URLCheck "http://127.0.0.1:$port/check" >/dev/null
ctl set URLUpdate "http://127.0.0.1:$port/nic/update?hostname=demo&myip=%IP%" >/dev/null
ctl set CheckForce 12 >/dev/null
check "the restart ends with the service running" ctl restart
check "the restarted service updates the provider" \
  eventually grep -q "provider: update for demo" "$work/provider.out"
check "the address sent is in the registry" eventually bash -c \
  "wine reg query 'HKLM\\Software\\Vantrel' /v CurrIP /reg:32 </dev/null 2>/dev/null | grep -q REG_SZ"

# An install over a running one replaces its programs, which it can only do once the service
# has stopped. The installed service program gets one byte more first (it still runs), which
# the upgrade must not leave behind.
wine sc stop VantrelService </dev/null >/dev/null 2>&1
eventually service_state STOPPED
printf x >>"$program_files/vantrel.exe"
wine sc start VantrelService </dev/null >/dev/null 2>&1
eventually service_state RUNNING
before=$(updates)
wine "$installer" /S </dev/null >/dev/null 2>&1
check "an install over a running one replaces the service's program" \
  cmp -s "$program_files/vantrel.exe" build-windows/service/vantrel.stripped.exe
check "the upgraded service runs" eventually service_state RUNNING
check "the upgraded service updates with the settings in place" eventually more_updates_than "$before"

# An open window is closed by a silent install before its program is replaced.
wine "$program_files/vantrel-admin.exe" </dev/null >/dev/null 2>&1 &
window=$!
sleep 3
check "the window was open" kill -0 "$window"
wine "$installer" /S </dev/null >/dev/null 2>&1
window_gone() { ! kill -0 "$window" 2>/dev/null; }
check "a silent install closes the open window" eventually window_gone
check "and replaces its program" \
  cmp -s "$program_files/vantrel-admin.exe" build-windows/admin_win32/vantrel-admin.stripped.exe
check "the service runs after that install" eventually service_state RUNNING

# An upgrade that fails once it has stopped the service (a program's file cannot be written)
# starts the service again.
rm "$program_files/vantrelctl.exe"
mkdir -p "$program_files/vantrelctl.exe/in-the-way"
failed_status=0
wine "$installer" /S </dev/null >/dev/null 2>&1 || failed_status=$?
check "the upgrade in the way fails (status $failed_status)" test "$failed_status" -ne 0
check "a failed upgrade leaves the service running" eventually service_state RUNNING
rm -r "$program_files/vantrelctl.exe"
cp build-windows/ctl/vantrelctl.stripped.exe "$program_files/vantrelctl.exe"
wine "$program_files/uninstall.exe" /S </dev/null >/dev/null 2>&1
check "the service is removed" eventually service_gone
check "the files are removed" eventually test ! -e "$program_files"
check "the shortcut is removed" test ! -e "$shortcut"
check "the settings are kept" bash -c \
  "wine reg query 'HKLM\\Software\\Vantrel' /v CheckForce /reg:32 </dev/null 2>/dev/null | grep -q 0xc"

before=$(updates)
wine "$installer" /S </dev/null >/dev/null 2>&1
check "a second install runs the service again" eventually service_state RUNNING
check "the reinstalled service updates with the kept settings" eventually more_updates_than "$before"
wine "$program_files/uninstall.exe" /S /REMOVESETTINGS </dev/null >/dev/null 2>&1
check "the service is removed again" eventually service_gone
check "the settings are removed when asked" eventually settings_key_gone

[ "$failures" -eq 0 ] && echo "installer: all passed" || echo "installer: $failures failed"
exit $((failures > 0))
