#!/usr/bin/python3
"""Local stand-ins for the two peers of the demo, on 127.0.0.1 only: an address-check
endpoint that reports a public address, and a dynamic-DNS provider that accepts updates.
Writes the port it listens on to the file named by its first argument and prints every
update it receives. With --answer-file, the provider answers the text of that file while it
holds one (a refusal code such as "badauth", for tests). With --certificate and --key both
peers speak HTTPS instead. Stops after --seconds (default: one hour) or on SIGTERM/SIGINT."""

import argparse
import http.server
import ssl
import sys
import threading
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    address = "198.51.100.23"
    answer_file = None

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/check":
            self.answer(200, "Current IP Address: %s\n" % self.address)
        elif url.path == "/nic/update":
            query = urllib.parse.parse_qs(url.query)
            ip = query.get("myip", [""])[0]
            print("provider: update for %s to %s" % (query.get("hostname", ["?"])[0], ip),
                  flush=True)
            self.answer(200, self.provider_answer() or "good %s\n" % ip)
        else:
            self.answer(404, "not found\n")

    def provider_answer(self):
        if self.answer_file is None:
            return ""
        try:
            with open(self.answer_file, encoding="utf-8") as answer:
                return answer.read()
        except FileNotFoundError:
            return ""

    def answer(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("--seconds", type=float, default=3600)
    parser.add_argument("--answer-file")
    parser.add_argument("--certificate", help="PEM certificate chain of the server")
    parser.add_argument("--key", help="PEM private key of the server")
    arguments = parser.parse_args()
    Handler.answer_file = arguments.answer_file
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if arguments.certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(arguments.certificate, arguments.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(arguments.port_file, "w") as port_file:
        port_file.write(str(server.server_address[1]))
    threading.Timer(arguments.seconds, server.shutdown).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
