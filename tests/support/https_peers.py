#!/usr/bin/env python3
"""HTTPS peers for the Windows tests, run on the Linux side (Wine cannot start Linux programs).

Usage: https_peers.py INFO_FILE [LIFETIME_SECONDS]

Makes a test root and servers on 127.0.0.1, each answering GET /checkip with "secure":
"good" (a certificate for localhost from the root), "wrong" (a certificate for wrong.example
from the root), "untrusted" (a certificate for localhost from a root nobody trusts), and
"two-intermediates" and "three-intermediates" (a certificate for localhost below that many
intermediate CAs under the root, sent along with it), and "relayed": a good server reached
through a relay that holds every chunk 300 ms in each direction, as a long link does, with
its requests in a file of its own. Writes
"name=port" lines, "ca=<root PEM>" and "requests=<file>" to INFO_FILE once all listen; every
request a server reads is appended to the requests file as "name path". Ends after the
lifetime (default 600 s) or on SIGTERM.
"""
import http.server
import os
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_root(folder, name):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=Vantrel test root " + name, "-keyout", key, "-out", cert,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, cert


def make_leaf(folder, name, dns, root):
    key, csr = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".csr")
    cert, ext = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".ext")
    with open(ext, "w") as out:
        out.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n" % dns)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + dns, "-keyout", key,
            "-out", csr)
    openssl("x509", "-req", "-in", csr, "-CA", root[1], "-CAkey", root[0], "-CAcreateserial",
            "-days", "2", "-extfile", ext, "-out", cert)
    return key, cert


def make_intermediate(folder, name, parent):
    key, csr = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".csr")
    cert, ext = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".ext")
    with open(ext, "w") as out:
        out.write("basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Vantrel test " + name,
            "-keyout", key, "-out", csr)
    openssl("x509", "-req", "-in", csr, "-CA", parent[1], "-CAkey", parent[0],
            "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", cert)
    return key, cert


# A certificate for localhost below `depth` intermediates under `root`; the certificate file
# holds the leaf and then the intermediates, as the server sends them.
def make_deep_leaf(folder, name, depth, root):
    issuer, chain = root, []
    for level in range(depth):
        issuer = make_intermediate(folder, "%s-ca%d" % (name, level + 1), issuer)
        chain.insert(0, issuer[1])
    key, cert = make_leaf(folder, name, "localhost", issuer)
    with open(cert, "a") as out:
        for intermediate in chain:
            with open(intermediate) as source:
                out.write(source.read())
    return key, cert


def serve(name, leaf, requests_file):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            with open(requests_file, "a") as out:
                out.write("%s %s\n" % (name, self.path))
            body = b"secure"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(leaf[1], leaf[0])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


# Forwards each connection to `target_port`, every chunk 300 ms late in both directions.
def relay(target_port, delay=0.3):
    listener = socket.create_server(("127.0.0.1", 0))

    def pump(source, sink):
        try:
            while True:
                chunk = source.recv(65536)
                time.sleep(delay)
                if not chunk:
                    break
                sink.sendall(chunk)
        except OSError:
            pass
        finally:
            for end in (source, sink):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def accept():
        while True:
            client, _ = listener.accept()
            server = socket.create_connection(("127.0.0.1", target_port))
            for source, sink in ((client, server), (server, client)):
                threading.Thread(target=pump, args=(source, sink), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    info_file = sys.argv[1]
    lifetime = float(sys.argv[2]) if len(sys.argv) > 2 else 600
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with tempfile.TemporaryDirectory(prefix="vantrel-https-") as folder:
        root = make_root(folder, "root")
        stranger = make_root(folder, "stranger")
        requests_file = os.path.join(folder, "requests.txt")
        open(requests_file, "w").close()
        ports = {
            "good": serve("good", make_leaf(folder, "good", "localhost", root), requests_file),
            "wrong": serve("wrong", make_leaf(folder, "wrong", "wrong.example", root),
                           requests_file),
            "untrusted": serve("untrusted", make_leaf(folder, "untrusted", "localhost", stranger),
                               requests_file),
        }
        for depth, name in ((2, "two-intermediates"), (3, "three-intermediates")):
            ports[name] = serve(name, make_deep_leaf(folder, name, depth, root), requests_file)
        ports["relayed"] = relay(serve("relayed", make_leaf(folder, "relayed", "localhost", root),
                                       os.path.join(folder, "relayed-requests.txt")))
        with open(info_file + ".part", "w") as out:
            for name, port in ports.items():
                out.write("%s=%d\n" % (name, port))
            out.write("ca=%s\nrequests=%s\n" % (root[1], requests_file))
        os.replace(info_file + ".part", info_file)
        threading.Event().wait(lifetime)


if __name__ == "__main__":
    main()
