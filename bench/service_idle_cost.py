#!/usr/bin/python3
"""Figures of the real vantrel program at rest, printed:
- resident memory (RssAnon, VmRSS) of the idle service after a check and update over HTTP
  against local peers on 127.0.0.1;
- wake-ups: context switches of an idle service over several ticks, which must be one per
  tick (start-up ticks of 5 s with nothing configured, so that no tick does any work).
Usage: bench/service_idle_cost.py BUILD_DIR"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def status(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as status_file:
        for line in status_file:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def start_service(binary, root, settings):
    os.makedirs(os.path.join(root, "etc/vantrel"), mode=0o700, exist_ok=True)
    with open(os.path.join(root, "etc/vantrel/settings.json"), "w") as settings_file:
        json.dump(settings, settings_file)
    env = dict(os.environ, VANTREL_ROOT=root)
    env.pop("NOTIFY_SOCKET", None)
    return subprocess.Popen([binary], env=env)


def wait_for(path, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, "rb") as log:
                if text.encode() in log.read():
                    return True
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    return False


def idle_memory(binary):
    with tempfile.TemporaryDirectory() as root:
        port_file = os.path.join(root, "port")
        peers = subprocess.Popen([sys.executable, os.path.join(HERE, "../scripts/demo_peers.py"),
                                  port_file, "--seconds", "120"])
        try:
            while not os.path.exists(port_file) or not open(port_file).read():
                time.sleep(0.05)
            port = open(port_file).read()
            log = os.path.join(root, "log", "vantrel.log")
            service = start_service(binary, root, {
                "URLCheck": "http://127.0.0.1:%s/check" % port,
                "URLUpdate": "http://127.0.0.1:%s/nic/update?myip=%%IP%%" % port,
                "LogDir": os.path.join(root, "log"), "LogFile": "vantrel.log", "LogLevel": 4})
            try:
                if not wait_for(log, "Update complete", 20):
                    sys.exit("the service made no update")
                time.sleep(1)
                fields = status(service.pid)
                print("idle after check and update over HTTP: RssAnon %s, RssFile %s, VmRSS %s, "
                      "VmHWM %s" % (fields["RssAnon"], fields["RssFile"], fields["VmRSS"],
                                    fields["VmHWM"]))
            finally:
                service.send_signal(signal.SIGTERM)
                service.wait(10)
        finally:
            peers.terminate()
            peers.wait(10)


def wakeups(binary, ticks=4):
    with tempfile.TemporaryDirectory() as root:
        service = start_service(binary, root, {})
        try:
            time.sleep(1)
            before = status(service.pid)
            time.sleep(ticks * 5)
            after = status(service.pid)
            woken = sum(int(after[k]) - int(before[k])
                        for k in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"))
            print("idle wake-ups over %d ticks of 5 s: %d" % (ticks, woken))
        finally:
            service.send_signal(signal.SIGTERM)
            service.wait(10)


def main():
    binary = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build", "service", "vantrel")
    idle_memory(binary)
    wakeups(binary)


if __name__ == "__main__":
    main()
