#!/usr/bin/python3
"""SMTP servers on demand for the Windows tests, run on the Linux side (Wine cannot start
Linux programs).

Usage: smtp_peers.py INFO_FILE [LIFETIME_SECONDS]

Makes one test CA and listens on 127.0.0.1 for test processes. A test sends one line, a JSON
array of smtp_server.py options; this starts that server in a folder of its own (its record
file there, STARTTLS with a certificate from the shared CA when --tls-names is given) and
answers one JSON line {"port": N, "records": file} once the server listens, or {"error":
text}. The server is stopped and its folder removed when the test closes the connection.
Writes "control=<port>" and "ca=<CA PEM>" to INFO_FILE once it listens. Ends after the
lifetime (default 900 s) or on SIGTERM.
"""
import json
import os
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import smtp_server  # noqa: E402

SERVER_START_SECONDS = 30


def start_server(folder, ca_folder, options, errors):
    argv = ["/usr/bin/python3", os.path.join(HERE, "smtp_server.py"),
            "--record", os.path.join(folder, "records.jsonl"), "--lifetime", "300"]
    if "--tls-names" in options:
        argv += ["--tls-dir", folder, "--ca-dir", ca_folder]
    return subprocess.Popen(argv + options, stdout=subprocess.PIPE, stderr=errors,
                            stdin=subprocess.DEVNULL, text=True)


def serve_one(connection, ca_folder, base):
    request = connection.makefile("r", encoding="utf-8").readline()
    reply = connection.makefile("w", encoding="utf-8")
    options = json.loads(request)
    if not isinstance(options, list) or not all(isinstance(o, str) for o in options):
        reply.write(json.dumps({"error": "expected a JSON array of texts"}) + "\n")
        reply.flush()
        return
    with tempfile.TemporaryDirectory(prefix="server-", dir=base) as folder, \
            open(os.path.join(folder, "stderr.txt"), "w+") as errors:
        process = start_server(folder, ca_folder, options, errors)
        try:
            timer = threading.Timer(SERVER_START_SECONDS, process.kill)
            timer.start()
            line = process.stdout.readline()
            timer.cancel()
            if not line.startswith("listening "):
                process.kill()
                process.wait()
                errors.seek(0)
                reply.write(json.dumps({"error": "the SMTP server did not start: " +
                                        errors.read()}) + "\n")
                reply.flush()
                return
            reply.write(json.dumps({"port": int(line.split()[1]),
                                    "records": os.path.join(folder, "records.jsonl")}) + "\n")
            reply.flush()
            # The test holds the connection for as long as it needs the server.
            while connection.recv(4096):
                pass
        finally:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def main():
    info_file = sys.argv[1]
    lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 900
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with tempfile.TemporaryDirectory(prefix="vantrel-smtp-peers-") as base:
        ca_folder = os.path.join(base, "ca")
        os.mkdir(ca_folder)
        smtp_server.make_ca(ca_folder)

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                serve_one(self.request, ca_folder, base)

        socketserver.ThreadingTCPServer.daemon_threads = True
        server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        with open(info_file + ".part", "w") as out:
            out.write("control=%d\nca=%s\n" % (server.server_address[1],
                                               os.path.join(ca_folder, "ca.pem")))
        os.replace(info_file + ".part", info_file)
        threading.Event().wait(lifetime)


if __name__ == "__main__":
    main()
