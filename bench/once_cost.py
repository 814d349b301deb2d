#!/usr/bin/python3
"""Cost of one `vantrel --once --force` run (a check and an update) against local peers on
127.0.0.1, over HTTP and over HTTPS: CPU time (user + system) and wall time per run, the
median of 20 runs, one column per build; most of a run is starting the program.
Usage: bench/once_cost.py [BUILD_DIR...]   (default: build and build-small)"""

import os
import statistics
import sys
import tempfile
import time

from local_peers import builds, local_peers, print_table, service_environment, write_settings

RUNS = 20


def run_once(binary, env):
    start = time.monotonic()
    pid = os.posix_spawn(binary, [binary, "--once", "--force"], env)
    _, wait_status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(wait_status) != 0:
        sys.exit("%s --once failed" % binary)
    return usage.ru_utime + usage.ru_stime, wall


def main():
    folders = builds(sys.argv[1:])
    rows = []
    for scheme, https in (("HTTP", False), ("HTTPS", True)):
        cpu_row, wall_row = [], []
        with local_peers(https) as (base, ca_file):
            for folder in folders:
                binary = os.path.abspath(os.path.join(folder, "service", "vantrel"))
                with tempfile.TemporaryDirectory() as root:
                    write_settings(root, {"URLCheck": base + "/check",
                                          "URLUpdate": base + "/nic/update?myip=%IP%"})
                    env = service_environment(root, ca_file)
                    runs = [run_once(binary, env) for _ in range(RUNS)]
                cpu_row.append("%.1f" % (statistics.median(r[0] for r in runs) * 1000))
                wall_row.append("%.1f" % (statistics.median(r[1] for r in runs) * 1000))
        rows.append(("--once over %s: CPU ms per run (median of %d)" % (scheme, RUNS), cpu_row))
        rows.append(("--once over %s: wall ms per run (median of %d)" % (scheme, RUNS), wall_row))
    print_table(rows, folders)


if __name__ == "__main__":
    main()
