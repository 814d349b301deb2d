#!/usr/bin/env bash
# How long the real vantrel program is held by name servers that never answer, printed in
# milliseconds. In a mount namespace of its own, /etc/resolv.conf names three silent servers
# (127.0.0.1 to 127.0.0.3) with a 30 s time-out each, and one host of the settings has a name
# under "stall.test" while the others are local peers:
#   mail    the notice's mail server: SIGTERM 1 s after the update succeeded;
#   check   the check endpoint: SIGTERM 1 s after the check began;
#   update  the provider: SIGTERM 1 s after the update call began;
#   once    the check endpoint, with `vantrel --once` and no signal: how long the whole run takes.
# VERBOSE=1 also shows the log's last lines. Needs root (mount namespace, port 53).
# Usage: bench/stalled_resolver_stop.sh BUILD_DIR [mail|check|update|once]
set -euo pipefail
if [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  exec env VANTREL_IN_NAMESPACE=1 unshare -m "$0" "$@"
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:?usage: bench/stalled_resolver_stop.sh BUILD_DIR [mail|check|update|once]}")/service/vantrel
what=${2:-mail}
root=$(mktemp -d /tmp/vantrel-stall.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

printf 'nameserver 127.0.0.1\nnameserver 127.0.0.2\nnameserver 127.0.0.3\noptions timeout:30 attempts:1\n' \
  >"$root/resolv.conf"
mount --bind "$root/resolv.conf" /etc/resolv.conf
python3 -c 'import socket, time
sockets = []
for n in (1, 2, 3):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.%d" % n, 53))
    sockets.append(s)
time.sleep(180)' &
pids+=($!)
python3 "$source_dir/scripts/demo_peers.py" "$root/port" --seconds 180 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/port" ] && break; sleep 0.05; done
port=$(cat "$root/port")
check_host=127.0.0.1 update_host=127.0.0.1 mail_host=127.0.0.1
case "$what" in
  mail) mail_host=mail.stall.test; started="Update successful" ;;
  check | once) check_host=check.stall.test; started="Checking external IPv4 address" ;;
  update) update_host=update.stall.test; started="Updating dynamic DNS" ;;
  *) echo "unknown case $what" >&2; exit 2 ;;
esac
mkdir -p "$root/etc/vantrel" "$root/log"
chmod 700 "$root/etc/vantrel"
cat >"$root/etc/vantrel/settings.json" <<JSON
{"URLCheck": "http://$check_host:$port/check",
 "URLUpdate": "http://$update_host:$port/nic/update?hostname=stall&myip=%IP%",
 "LogDir": "$root/log", "LogFile": "vantrel.log", "LogLevel": 9,
 "SmtpHost": "$mail_host", "SmtpPort": 25, "SmtpFrom": "admin@example.org",
 "SmtpSubject": "Address changed"}
JSON
chmod 600 "$root/etc/vantrel/settings.json"

if [ "$what" = once ]; then
  start=$(date +%s%N)
  status=0
  VANTREL_ROOT="$root" "$program" --once 2>/dev/null || status=$?
  echo "vantrel --once with a stalled lookup for the check endpoint: ended after $((($(date +%s%N) - start) / 1000000)) ms, status $status"
  grep -A1 "Error while doing external" "$root/log/vantrel.log" | tail -1 | sed 's/^/  /'
  exit 0
fi

VANTREL_ROOT="$root" "$program" &
service=$!
pids+=($service)
for _ in $(seq 300); do grep -q "$started" "$root/log/vantrel.log" 2>/dev/null && break; sleep 0.1; done
sleep 1
start=$(date +%s%N)
kill -TERM "$service"
status=0
wait "$service" || status=$?
echo "SIGTERM during a stalled name lookup ($what): ended after $((($(date +%s%N) - start) / 1000000)) ms, status $status"
[ -z "${VERBOSE:-}" ] || tail -5 "$root/log/vantrel.log"
