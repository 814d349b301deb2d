#!/usr/bin/python3
"""How long hostile peers can hold the real vantrel program, with its shipped time limits,
printed in seconds. Every peer is a local one on 127.0.0.1, written here:
- a check endpoint that trickles its body, or its status line and headers, one byte every 9 s
  (each wait stays inside the 10 s read limit): from the request to the client leaving;
- an SMTP server that answers every command after 25 s (inside the 30 s reply limit): from
  the connection to the client leaving;
- SIGTERM 2 s into a check request that gets no answer, and 2 s into a mail whose server
  never greets: from the signal to the end of the program, with its exit status.
Takes about four minutes. Usage: bench/hostile_peer_bounds.py BUILD_DIR"""

import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

ADDRESS = b"198.51.100.23"


class Peer:
    """A listener on 127.0.0.1 that hands each connection to `serve` on a thread, and notes
    when the first connection came and when its client left."""

    def __init__(self, serve):
        self.serve = serve
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.connected = threading.Event()
        self.connected_at = None
        self.left_at = None
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            connection, _ = self.listener.accept()
            threading.Thread(target=self.run, args=(connection,), daemon=True).start()

    def run(self, connection):
        first = not self.connected.is_set()
        if first:
            self.connected_at = time.monotonic()
            self.connected.set()
        try:
            self.serve(connection)
        except OSError:
            pass
        if first:
            self.left_at = time.monotonic()
        connection.close()


def read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            raise OSError("closed")
        data += chunk
    return data.split(b" ")[1]


def client_left_within(connection, seconds):
    """Waits `seconds`; True as soon as the client closes its end."""
    readable, _, _ = select.select([connection], [], [], seconds)
    return bool(readable) and not connection.recv(4096)


def trickle(connection, data, pause):
    for byte in data:
        if client_left_within(connection, pause):
            return
        connection.sendall(bytes([byte]))
    client_left_within(connection, 60)


def http_answer(body):
    return b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body


def trickling_body(connection):
    read_request(connection)
    body = b"x" * 100
    connection.sendall(http_answer(body)[: -len(body)])
    trickle(connection, body, 9)


def trickling_head(connection):
    read_request(connection)
    trickle(connection, http_answer(ADDRESS), 9)


def silent(connection):
    client_left_within(connection, 60)


def provider(connection):
    """Answers the check with the address and the update with 200 at once."""
    read_request(connection)
    connection.sendall(http_answer(ADDRESS))


def slow_smtp(connection):
    """Answers the greeting and every command after 25 s, offering only AUTH PLAIN."""
    replies = {b"EHLO": b"250-slow\r\n250 AUTH PLAIN\r\n", b"AUTH": b"235 ok\r\n",
               b"QUIT": b"221 bye\r\n", b"DATA": b"354 go\r\n"}
    if client_left_within(connection, 25):
        return
    connection.sendall(b"220 slow\r\n")
    buffered = b""
    while True:
        while b"\r\n" not in buffered:
            chunk = connection.recv(4096)
            if not chunk:
                return
            buffered += chunk
        line, buffered = buffered.split(b"\r\n", 1)
        if client_left_within(connection, 25):
            return
        connection.sendall(replies.get(line[:4].upper(), b"250 ok\r\n"))


def run_service(binary, settings):
    root = tempfile.mkdtemp(prefix="vantrel-bounds-")
    os.makedirs(os.path.join(root, "etc/vantrel"), mode=0o700)
    with open(os.path.join(root, "etc/vantrel/settings.json"), "w") as settings_file:
        json.dump(dict(settings, LogFile="vantrel.log", LogLevel=4), settings_file)
    env = dict(os.environ, VANTREL_ROOT=root)
    env.pop("NOTIFY_SOCKET", None)
    return subprocess.Popen([binary], env=env), root


def held_for(binary, settings, peer):
    service, _ = run_service(binary, settings)
    peer.connected.wait(30)
    while peer.left_at is None and service.poll() is None:
        time.sleep(0.05)
    service.send_signal(signal.SIGTERM)
    service.wait(10)
    return peer.left_at - peer.connected_at


def stop_time(binary, settings, peer):
    service, _ = run_service(binary, settings)
    peer.connected.wait(30)
    time.sleep(2)
    sent = time.monotonic()
    service.send_signal(signal.SIGTERM)
    status = service.wait(10)
    return time.monotonic() - sent, status


def main():
    binary = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build", "service/vantrel")
    for name, serve in (("check body, 1 byte / 9 s", trickling_body),
                        ("check status line and headers, 1 byte / 9 s", trickling_head)):
        peer = Peer(serve)
        seconds = held_for(binary, {"URLUpdate": "http://127.0.0.1:1/",
                                    "URLCheck": "http://127.0.0.1:%d/" % peer.port}, peer)
        print("trickling %s: the request ended after %.1f s" % (name, seconds), flush=True)

    http = Peer(provider)
    mail_settings = {"URLUpdate": "http://127.0.0.1:%d/u?ip=%%IP%%" % http.port,
                     "URLCheck": "http://127.0.0.1:%d/" % http.port, "SmtpHost": "127.0.0.1",
                     "SmtpUsername": "u", "SmtpFrom": "a@example.org", "SmtpSubject": "s"}
    peer = Peer(slow_smtp)
    seconds = held_for(binary, dict(mail_settings, SmtpPort=peer.port), peer)
    print("SMTP replies after 25 s each: the mail exchange ended after %.1f s" % seconds,
          flush=True)

    peer = Peer(silent)
    seconds, status = stop_time(binary, {"URLUpdate": "http://127.0.0.1:1/",
                                         "URLCheck": "http://127.0.0.1:%d/" % peer.port}, peer)
    print("SIGTERM during a stuck check request: ended after %.3f s, status %d"
          % (seconds, status), flush=True)
    peer = Peer(silent)
    seconds, status = stop_time(binary, dict(mail_settings, SmtpPort=peer.port), peer)
    print("SIGTERM during a stuck mail: ended after %.3f s, status %d" % (seconds, status),
          flush=True)


if __name__ == "__main__":
    main()
