"""What the benchmarks of the vantrel program share: the local peers of scripts/demo_peers.py
(an address check and a provider on 127.0.0.1, over HTTP or HTTPS), a test root with its
settings, and the figures of a process from /proc."""

import contextlib
import json
import os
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


def write_settings(root, settings):
    os.makedirs(os.path.join(root, "etc/vantrel"), mode=0o700, exist_ok=True)
    with open(os.path.join(root, "etc/vantrel/settings.json"), "w") as settings_file:
        json.dump(settings, settings_file)


def service_environment(root, ca_file=None):
    env = dict(os.environ, VANTREL_ROOT=root)
    env.pop("NOTIFY_SOCKET", None)
    if ca_file:
        env["SSL_CERT_FILE"] = ca_file
    return env


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1; returns (certificate, key)."""
    cert, key = os.path.join(folder, "peer.pem"), os.path.join(folder, "peer.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert,
                    "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    return cert, key


@contextlib.contextmanager
def local_peers(https=False, seconds=600):
    """Yields (base URL, CA file or None) of the peers, which end with the block."""
    with tempfile.TemporaryDirectory() as folder:
        port_file = os.path.join(folder, "port")
        command = [sys.executable, os.path.join(HERE, "../scripts/demo_peers.py"), port_file,
                   "--seconds", str(seconds)]
        ca_file = None
        if https:
            ca_file, key = make_certificate(folder)
            command += ["--certificate", ca_file, "--key", key]
        peers = subprocess.Popen(command, stdout=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 20
            while not os.path.exists(port_file) or not open(port_file).read():
                if time.monotonic() > deadline:
                    sys.exit("the local peers did not start")
                time.sleep(0.05)
            scheme = "https" if https else "http"
            yield "%s://127.0.0.1:%s" % (scheme, open(port_file).read()), ca_file
        finally:
            peers.terminate()
            peers.wait(10)


def builds(arguments):
    """The build folders named on the command line, else those of build and build-small
    that hold the program."""
    folders = arguments or [f for f in ("build", "build-small")
                            if os.path.exists(os.path.join(f, "service", "vantrel"))]
    if not folders:
        sys.exit("no build folder with service/vantrel; name one")
    return folders


def print_table(rows, folders):
    """One line per figure, one column per build."""
    width = max(len(name) for name, _ in rows)
    columns = [max(12, len(f)) for f in folders]
    print(" " * width + "  " + "  ".join(f.rjust(c) for f, c in zip(folders, columns)))
    for name, values in rows:
        cells = (str(v).rjust(c) for v, c in zip(values, columns))
        print(name.ljust(width) + "  " + "  ".join(cells))
