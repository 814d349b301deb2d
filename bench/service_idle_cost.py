#!/usr/bin/python3
"""Figures of the real vantrel program at rest, one column per build:
- resident memory (RssAnon, RssFile, VmRSS) of the idle service after a check and update
  against local peers on 127.0.0.1, over HTTP and over HTTPS;
- wake-ups: context switches of an idle service over several ticks, which must be one per
  tick (start-up ticks of 5 s with nothing configured, so that no tick does any work).
Usage: bench/service_idle_cost.py [BUILD_DIR...]   (default: build and build-small)"""

import os
import signal
import subprocess
import sys
import tempfile
import time

from local_peers import builds, local_peers, print_table, service_environment, status, \
    write_settings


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


def idle_memory(binary, https):
    with local_peers(https) as (base, ca_file), tempfile.TemporaryDirectory() as root:
        log = os.path.join(root, "log", "vantrel.log")
        write_settings(root, {
            "URLCheck": base + "/check", "URLUpdate": base + "/nic/update?myip=%IP%",
            "LogDir": os.path.join(root, "log"), "LogFile": "vantrel.log", "LogLevel": 4})
        service = subprocess.Popen([binary], env=service_environment(root, ca_file))
        try:
            if not wait_for(log, "Update complete", 20):
                sys.exit("the service made no update")
            time.sleep(1)
            return status(service.pid)
        finally:
            service.send_signal(signal.SIGTERM)
            service.wait(10)


def wakeups(binary, ticks=4):
    with tempfile.TemporaryDirectory() as root:
        write_settings(root, {})
        service = subprocess.Popen([binary], env=service_environment(root))
        try:
            time.sleep(1)
            before = status(service.pid)
            time.sleep(ticks * 5)
            after = status(service.pid)
            return sum(int(after[k]) - int(before[k])
                       for k in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"))
        finally:
            service.send_signal(signal.SIGTERM)
            service.wait(10)


def main():
    folders = builds(sys.argv[1:])
    rows = {}
    for folder in folders:
        binary = os.path.join(folder, "service", "vantrel")
        for scheme, https in (("HTTP", False), ("HTTPS", True)):
            fields = idle_memory(binary, https)
            for name in ("RssAnon", "RssFile", "VmRSS"):
                rows.setdefault("idle after check and update over %s: %s" % (scheme, name),
                                []).append(fields[name])
        rows.setdefault("idle wake-ups over 4 ticks of 5 s", []).append(wakeups(binary))
    print_table(list(rows.items()), folders)


if __name__ == "__main__":
    main()
