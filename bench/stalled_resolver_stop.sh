#!/usr/bin/env bash
# How long SIGTERM takes to end the real vantrel program while its notice waits for a name
# server that never answers, printed in milliseconds. In a mount namespace of its own,
# /etc/resolv.conf names a silent server on 127.0.0.1 with a 30 s time-out; the service
# updates a local provider, its notice then looks up "mail.stall.test", and SIGTERM follows
# 1 s later (VERBOSE=1 also shows the log's last lines). Needs root (mount namespace, port
# 53). Usage: bench/stalled_resolver_stop.sh BUILD_DIR
set -euo pipefail
if [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  exec env VANTREL_IN_NAMESPACE=1 unshare -m "$0" "$@"
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:?usage: bench/stalled_resolver_stop.sh BUILD_DIR}")/service/vantrel
root=$(mktemp -d /tmp/vantrel-stall.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:1\n' >"$root/resolv.conf"
mount --bind "$root/resolv.conf" /etc/resolv.conf
python3 -c 'import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
time.sleep(120)' &
pids+=($!)
python3 "$source_dir/scripts/demo_peers.py" "$root/port" --seconds 120 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/port" ] && break; sleep 0.05; done
port=$(cat "$root/port")
mkdir -p "$root/etc/vantrel" "$root/log"
chmod 700 "$root/etc/vantrel"
cat >"$root/etc/vantrel/settings.json" <<JSON
{"URLCheck": "http://127.0.0.1:$port/check",
 "URLUpdate": "http://127.0.0.1:$port/nic/update?hostname=stall&myip=%IP%",
 "LogDir": "$root/log", "LogFile": "vantrel.log", "LogLevel": 9,
 "SmtpHost": "mail.stall.test", "SmtpPort": 25, "SmtpFrom": "admin@example.org",
 "SmtpSubject": "Address changed"}
JSON
chmod 600 "$root/etc/vantrel/settings.json"

VANTREL_ROOT="$root" "$program" &
service=$!
pids+=($service)
for _ in $(seq 300); do grep -q "Update successful" "$root/log/vantrel.log" 2>/dev/null && break; sleep 0.1; done
sleep 1
start=$(date +%s%N)
kill -TERM "$service"
status=0
wait "$service" || status=$?
echo "SIGTERM during a stalled name lookup: ended after $((($(date +%s%N) - start) / 1000000)) ms, status $status"
[ -z "${VERBOSE:-}" ] || tail -5 "$root/log/vantrel.log"
