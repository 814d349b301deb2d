#!/usr/bin/env bash
# System test of the real vantrel.exe under Wine's service manager, with its peers on the
# Linux side (Wine cannot start Linux programs): install, start, the first check and update
# on loopback, CurrIP in the registry's 32-bit view, pause and continue through
# ControlService, stop, the log lines, the notice over STARTTLS, the settings window's Save
# (restart through the service manager) and Test, and a certificate for another name refused
# before the login. Uses a Wine prefix of its own; everything it starts is stopped on exit.
# Usage: tests/windows/service_system.sh [build folder, default build-windows]
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$(realpath "${1:-build-windows}")
vantrel=$build/service/vantrel.exe
vantrelctl=$build/ctl/vantrelctl.exe
tool=$build/tests/service_tool.exe
window=$build/tests/admin_window_driver.exe
for program in "$vantrel" "$vantrelctl" "$tool" "$window"; do
  [ -f "$program" ] || { echo "service_system: $program is missing; build it first" >&2; exit 1; }
done
# The settings window needs a display.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a --server-args="-screen 0 800x600x24" "$0" "$build"
fi

start_time=$(date +%s)
work=$(mktemp -d /tmp/vantrel-winsys.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$work/prefix wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/prefix WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# Waits up to $2 seconds for the command $3... to succeed; a failure is counted, not fatal.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$(($(date +%s) + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$(date +%s)" -ge "$deadline" ]; then fail "$what (within $seconds s)"; return 0; fi
    sleep 0.2
  done
  pass "$what"
}
win() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
tool() { win "$tool" "$@"; }
reg32() { win reg "$@" /reg:32; }
set_text() { reg32 add 'HKLM\Software\Vantrel' /v "$1" /t REG_SZ /d "$2" /f >/dev/null; }
set_number() { reg32 add 'HKLM\Software\Vantrel' /v "$1" /t REG_DWORD /d "$2" /f >/dev/null; }

# A fresh prefix, booted and settled before any service starts; its first processes keep
# inherited output open, so none of it is ours.
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
# Wine brings no Tahoma: the nearest host face in width stands in for the window's font.
win reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v Tahoma \
  /d "DejaVu Sans Condensed" /f >/dev/null

# The help names this system's facilities, none of the other system's.
help_text=$(win "$vantrel" --help)
if [[ "$help_text" == *"service control manager"*"Ctrl-C"*"/install"*'HKEY_LOCAL_MACHINE\Software\Vantrel'*"32-bit"* ]] &&
  [[ "$help_text" != *systemd* ]] && [[ "$help_text" != *settings.json* ]] &&
  [[ "$help_text" != *SIGTERM* ]]; then
  pass "the help is Windows text"
else
  fail "the help is Windows text: $help_text"
fi

# The peers: the address check and the provider, three mail servers with certificates from
# CAs of their own (one for "localhost", one for another name, one whose CA is not trusted),
# and one that takes connections and never answers.
/usr/bin/python3 scripts/demo_peers.py "$work/http.port" --seconds 600 \
  --answer-file "$work/provider-answer" >"$work/provider.out" 2>&1 &
pids+=($!)
for name in good wrong unknown; do
  names=localhost
  [ "$name" = wrong ] && names=other.test
  mkdir -p "$work/$name"
  /usr/bin/python3 tests/support/smtp_server.py --record "$work/$name.jsonl" --tls-dir "$work/$name" \
    --tls-names "$names" --user mailer --lifetime 600 >"$work/$name.out" 2>&1 &
  pids+=($!)
done
/usr/bin/python3 tests/support/smtp_server.py --record "$work/silent.jsonl" --silent \
  --lifetime 600 >"$work/silent.out" 2>&1 &
pids+=($!)
wait_for "peers listening" 20 bash -c \
  "[ -s '$work/http.port' ] && grep -q listening '$work/good.out' &&
   grep -q listening '$work/wrong.out' && grep -q listening '$work/unknown.out' &&
   grep -q listening '$work/silent.out'"
http_port=$(cat "$work/http.port")
good_port=$(sed -n 's/^listening //p' "$work/good.out")
wrong_port=$(sed -n 's/^listening //p' "$work/wrong.out")
unknown_port=$(sed -n 's/^listening //p' "$work/unknown.out")
silent_port=$(sed -n 's/^listening //p' "$work/silent.out")
for name in good wrong; do
  tool trust-root "$(winepath -w "$work/$name/ca.pem")" >/dev/null ||
    fail "test CA of $name trusted"
done

# The SMTP client over Schannel on its own: a good peer, a certificate for another name, and
# a CA the system does not trust; the refused ones before any login.
expect_mail() {
  local what=$1 port=$2 expected=$3 record=$4 answer
  answer=$(tool mail localhost "$port" mailer admin@example.org || true)
  if [[ "$answer" == *"$expected"* ]]; then pass "$what"; else fail "$what: $answer"; fi
  if [ "$expected" != "Sent:" ] && grep -q '"auth"' "$record"; then fail "$what: a login followed"; fi
}
expect_mail "mail over STARTTLS" "$good_port" "Sent:" "$work/good.jsonl"
if grep -q '"tls": true, "auth"' "$work/good.jsonl"; then
  pass "the login went over TLS"
else
  fail "the login went over TLS"
fi
expect_mail "certificate for another name refused" "$wrong_port" \
  "NotEstablished: the SMTP server's certificate is not valid for localhost" "$work/wrong.jsonl"
expect_mail "certificate of an untrusted CA refused" "$unknown_port" \
  "NotEstablished: the SMTP server's certificate is not valid for localhost: its chain is not trusted" \
  "$work/unknown.jsonl"

log_dir=$work/log
log=$log_dir/vantrel.log
set_text URLCheck "http://127.0.0.1:$http_port/check"
set_text URLUpdate "http://127.0.0.1:$http_port/nic/update?hostname=demo&myip=%IP%"
set_text LogDir "$(winepath -w "$log_dir")"
set_text LogFile vantrel.log
set_number LogLevel 9
set_text SmtpHost localhost
set_number SmtpPort "$good_port"
set_text SmtpUsername mailer
set_text SmtpFrom admin@example.org
set_text SmtpSubject "DDNS change"

install_output=$(win "$vantrel" /install)
if tool state VantrelService >/dev/null; then
  pass "installed: $install_output"
else
  fail "installed"
fi
# The key holds the passwords: SYSTEM and Administrators only, nothing inherited.
key_access=$(tool key-access 'Software\Vantrel')
if [ "$key_access" = "D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)" ]; then
  pass "the settings key is closed to users"
else
  fail "the settings key is closed to users: $key_access"
fi

started=$(date +%s%N)
tool start VantrelService >/dev/null || fail "start request"
wait_for "running" 30 tool wait VantrelService RUNNING 0
echo "     start took $((($(date +%s%N) - started) / 1000000)) ms"
wait_for "first check and update" 40 grep -q "Update successful" "$log"
wait_for "the provider got the update" 5 grep -q "provider: update for demo to 198.51.100.23" \
  "$work/provider.out"
if reg32 query 'HKLM\Software\Vantrel' /v CurrIP | grep -q "198.51.100.23"; then
  pass "CurrIP in the 32-bit view"
else
  fail "CurrIP in the 32-bit view"
fi
wait_for "notice sent" 30 grep -q "SMTP notification sent to admin@example.org" "$log"
# One service per machine: a second vantrel.exe, as a double-click starts it, refuses.
second_status=0
second=$(wine "$vantrel" </dev/null 2>&1 >/dev/null | tr -d '\r') || second_status=$?
if [ "$second_status" = 1 ] &&
  [[ "$second" == "Vantrel is already running (as the service VantrelService, process "* ]]; then
  pass "a second vantrel.exe refuses: $second"
else
  fail "a second vantrel.exe refuses: status $second_status, $second"
fi
if win "$vantrel" '/?' | grep -q "^Usage: vantrel"; then
  pass "/? shows the help"
else
  fail "/? shows the help"
fi
if grep -q '"tls": true, "message".*DDNS change' "$work/good.jsonl"; then
  pass "the notice went over STARTTLS"
else
  fail "the notice went over STARTTLS"
fi

tool pause VantrelService >/dev/null || fail "pause request"
wait_for "paused" 15 tool wait VantrelService PAUSED 0
tool continue VantrelService >/dev/null || fail "continue request"
wait_for "running again" 15 tool wait VantrelService RUNNING 0
wait_for "resuming logged" 5 grep -q "Service resuming" "$log"
stopped=$(date +%s%N)
tool stop VantrelService >/dev/null || fail "stop request"
wait_for "stopped" 15 tool wait VantrelService STOPPED 0
echo "     stop took $((($(date +%s%N) - stopped) / 1000000)) ms"
lifecycle=$(grep -o "Service [a-z]*" "$log" | tr '\n' ' ')
if [ "$lifecycle" = "Service starting Service resuming Service stopping " ]; then
  pass "lifecycle lines in order"
else
  fail "lifecycle lines in order: $lifecycle"
fi

# The settings window over the same key and service: Save writes the key and restarts the
# running service through the service manager; Test sends its mail to the local server.
tool start VantrelService >/dev/null || fail "start request before the window"
wait_for "running before the window" 30 tool wait VantrelService RUNNING 0
# Each start sends a notice; a stop amid one would log its failure, which a later step reads.
notices_sent() { [ "$(grep -c "SMTP notification sent" "$log")" -ge "$1" ]; }
wait_for "notice after the start" 30 notices_sent 2
save_started=$(date +%s%N)
saved=$(win "$window" save || true)
echo "     Save with the service running: $(sed -n 's/^pressed until closed: //p' <<<"$saved")" \
  "from the press, $((($(date +%s%N) - save_started) / 1000000)) ms with the window's start"
if [[ "$saved" == *closed* ]] && [[ "$saved" != *message:* ]] &&
  tool wait VantrelService RUNNING 0 >/dev/null; then
  pass "the window's Save ends with the service running"
else
  fail "the window's Save ends with the service running: $saved"
fi
restarts=$(grep -o "Service [a-z]*" "$log" | tr '\n' ' ')
if [[ "$restarts" == *"Service starting Service stopping Service starting " ]]; then
  pass "the window restarted the service"
else
  fail "the window restarted the service: $restarts"
fi
wait_for "notice after the window's restart" 30 notices_sent 3
tested=$(win "$window" test || true)
if [[ "$tested" == *"message: SMTP test message sent"*closed* ]] &&
  grep -q '"tls": true, "message".*\[DDNS\] Test email' "$work/good.jsonl"; then
  pass "the window's mail test reaches the server"
else
  fail "the window's mail test reaches the server: $tested"
fi
tool stop VantrelService >/dev/null || fail "stop request after the window"
wait_for "stopped after the window" 15 tool wait VantrelService STOPPED 0
# The window saves the level as one of its four; the rest of the test wants every line.
set_number LogLevel 9

# A certificate for another name: refused before any login. A start forces the update, and
# so the notice, again.
set_number SmtpPort "$wrong_port"
tool start VantrelService >/dev/null || fail "second start request"
wait_for "wrong certificate name refused" 40 grep -q "Can't establish SMTP connection" "$log"
if ! grep -q '"conn": 2, "tls": false, "command": "STARTTLS"' "$work/wrong.jsonl"; then
  fail "the service reached the peer with the wrong name"
elif grep -q '"auth"' "$work/wrong.jsonl"; then
  fail "no login after the refused certificate"
else
  pass "no login after the refused certificate"
fi
tool stop VantrelService >/dev/null || fail "second stop request"
wait_for "stopped again" 15 tool wait VantrelService STOPPED 0

# A stop while the notice waits for a server that never answers ends the wait at once, not
# after the 30 s reply time-out.
set_number SmtpPort "$silent_port"
tool start VantrelService >/dev/null || fail "third start request"
wait_for "the notice waits for the silent server" 40 grep -q '"command": "CONNECT"' \
  "$work/silent.jsonl"
# A pause amid that wait is pending until the pass ends, its checkpoint rising meanwhile, so
# that the manager never takes the service for hung.
tool pause VantrelService >/dev/null || fail "pause request amid the notice"
first=$(tool progress VantrelService)
sleep 11
second=$(tool progress VantrelService)
if [[ "$first" == "PAUSE_PENDING "* ]] && [[ "$second" == "PAUSE_PENDING "* ]] &&
  [ "${second#* }" -gt "${first#* }" ]; then
  pass "a pause amid the notice is pending with a rising checkpoint ($first, then $second)"
else
  fail "a pause amid the notice is pending with a rising checkpoint: $first, then $second"
fi
stopped=$(date +%s%N)
tool stop VantrelService >/dev/null || fail "third stop request"
wait_for "a stop ends the waiting notice" 10 tool wait VantrelService STOPPED 0
echo "     stop amid the notice took $((($(date +%s%N) - stopped) / 1000000)) ms"

# A provider that answers 200 "badauth": nothing stored or mailed, no second call while later
# passes check the address, the hold shown by vantrelctl status, and lifted by a restart,
# which reads the settings again.
set_number SmtpPort "$good_port"
set_text CurrIP 192.0.2.1
printf 'badauth\n' >"$work/provider-answer"
updates=$(grep -c "provider: update" "$work/provider.out")
successes=$(grep -c "  Update successful" "$log")
mails=$(grep -c '"message"' "$work/good.jsonl")
tool start VantrelService >/dev/null || fail "start request against the refusing provider"
wait_for "refusal logged" 40 grep -q \
  "The provider refused the update (badauth); no more IPv4 updates until the settings change" "$log"
held_status=$(win "$vantrelctl" status || true)
if [[ "$held_status" == *"IPv4 updates held: the provider refused them (badauth) until the settings change"* ]]; then
  pass "vantrelctl status shows the hold"
else
  fail "vantrelctl status shows the hold: $held_status"
fi
tool pause VantrelService >/dev/null || fail "pause request while held"
wait_for "paused while held" 15 tool wait VantrelService PAUSED 0
tool continue VantrelService >/dev/null || fail "continue request while held"
wait_for "the next pass holds the update" 20 grep -q "  IPv4 update held: the provider refused it (badauth)" "$log"
if [ "$(grep -c "provider: update" "$work/provider.out")" -eq $((updates + 1)) ] &&
  [ "$(grep -c "  Update successful" "$log")" -eq "$successes" ] &&
  [ "$(grep -c '"message"' "$work/good.jsonl")" -eq "$mails" ] &&
  reg32 query 'HKLM\Software\Vantrel' /v CurrIP | grep -q "192.0.2.1"; then
  pass "one refused call: nothing stored, mailed or called again"
else
  fail "one refused call: nothing stored, mailed or called again"
fi
tool stop VantrelService >/dev/null || fail "stop request while held"
wait_for "stopped while held" 15 tool wait VantrelService STOPPED 0
rm -f "$work/provider-answer"
tool start VantrelService >/dev/null || fail "start request after the refusal"
more_than() { [ "$(grep -c -- "$1" "$2")" -gt "$3" ]; }
wait_for "a restart lifts the hold" 40 more_than "  Update successful" "$log" "$successes"
wait_for "notice after the hold" 30 more_than '"message"' "$work/good.jsonl" "$mails"
tool stop VantrelService >/dev/null || fail "stop request after the refusal"
wait_for "stopped after the refusal" 15 tool wait VantrelService STOPPED 0

# The event log: /install registered the source, and a start that fails reports its reason
# there (Wine keeps no event log; it prints an error report on its error channel).
event_source='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\VantrelService'
if win reg query "$event_source" /v EventMessageFile | grep -q 'vantrel.exe'; then
  pass "the event source is registered"
else
  fail "the event source is registered"
fi
set_text CheckInterval fifteen
report=$(WINEDEBUG=err+eventlog wine "$vantrel" </dev/null 2>&1 | tr -d '\r' || true)
reg32 delete 'HKLM\Software\Vantrel' /v CheckInterval /f >/dev/null
if [[ "$report" == *ReportEvent*"VantrelService could not start: "*CheckInterval* ]]; then
  pass "a failed start is reported to the event log"
else
  fail "a failed start is reported to the event log: $report"
fi

# A log folder the service refuses (here one below a file) is told once, as a warning in
# the event log too; Wine prints warnings on the eventlog channel's warn class.
set_text LogDir "$(winepath -w "$log")\\inner"
report=$(WINEDEBUG=warn+eventlog wine "$vantrel" --once </dev/null 2>&1 | tr -d '\r' || true)
set_text LogDir "$(winepath -w "$log_dir")"
reports=$(grep -c 'warn:eventlog:ReportEventW L"vantrel: log file .*inner' <<<"$report" || true)
if [[ "$reports" == 1 ]]; then
  pass "a refused log folder is reported to the event log, once"
else
  fail "a refused log folder is reported to the event log, once: $report"
fi

win "$vantrel" /uninstall >/dev/null || fail "uninstall"
if tool state VantrelService >/dev/null; then fail "uninstalled"; else pass "uninstalled"; fi
if win reg query "$event_source" >/dev/null; then
  fail "the event source is removed"
else
  pass "the event source is removed"
fi

# The window on a 150 % display: the system's DPI is read when a program starts, so the
# prefix's setting changes first and its server restarts.
win reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
laid_out=$(win "$window" layout || true)
if [[ "$laid_out" == *"0 layout problems at 144 DPI"* ]]; then
  pass "at 144 DPI nothing is clipped and every control is inside its tab"
else
  fail "at 144 DPI nothing is clipped and every control is inside its tab: $laid_out"
fi

echo "--- log"
tr -d '\r' <"$log"
echo "service system test: $failures failed, $(($(date +%s) - start_time)) s"
[ "$failures" -eq 0 ]
