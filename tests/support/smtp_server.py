#!/usr/bin/python3
"""A real SMTP server on loopback for the tests (aiosmtpd), misbehaving on request.

Prints "listening PORT" on stdout once it accepts connections. Appends one JSON object per
line to the --record file, each written before the server's reply goes out, so a client
that has read a reply finds everything up to it recorded:
  {"conn": N, "tls": bool, "command": "EHLO", "argument": "host", "reply": "250 HELP"}
    one per final reply line; "CONNECT" for the greeting, "CLOSE" when the connection ends;
    an AUTH argument is the mechanism alone, never the credentials
  {"conn": N, "tls": bool, "auth": {"mechanism": "PLAIN", "login": "u", "password_ok": true}}
  {"conn": N, "tls": bool, "message": {...}}  the envelope and the mail as a mail parser
    reads it (headers decoded, body decoded), with the defects the parser found
Exits by itself after --lifetime seconds, so no test can leave it behind.
"""

import argparse
import asyncio
import base64
import email
import email.policy
import ipaddress
import json
import logging
import os
import re
import signal
import ssl
import subprocess
import sys

from aiosmtpd.smtp import SMTP, AuthResult

OPENSSL = "/usr/bin/openssl"


QUIET = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
# RSA, not ECDSA: Wine's certificate chain check takes an ECDSA signature whose r or s is
# shorter than the curve's size (about one in a hundred) as a bad signature.
RSA_KEY = ["-newkey", "rsa:2048", "-nodes"]


def make_ca(folder):
    """A test CA in `folder`: ca.pem and its key ca.key."""
    subprocess.run([OPENSSL, "req", "-x509", *RSA_KEY, "-keyout", os.path.join(folder, "ca.key"),
                    "-out", os.path.join(folder, "ca.pem"), "-days", "2",
                    "-subj", "/CN=Vantrel test CA"], **QUIET)


def make_certificate(folder, names, ca_folder=None):
    """A server certificate for `names` in `folder`, signed by the CA in `ca_folder`; without
    one, by a CA of its own made in `folder` (ca.pem)."""
    if ca_folder is None:
        make_ca(folder)
        ca_folder = folder
    ca_key = os.path.join(ca_folder, "ca.key")
    ca_pem = os.path.join(ca_folder, "ca.pem")
    key = os.path.join(folder, "server.key")
    csr = os.path.join(folder, "server.csr")
    pem = os.path.join(folder, "server.pem")
    ext = os.path.join(folder, "server.ext")
    subprocess.run([OPENSSL, "req", *RSA_KEY, "-keyout", key, "-out", csr,
                    "-subj", "/CN=" + names[0]], **QUIET)
    alt = []
    for name in names:
        try:
            ipaddress.ip_address(name)
            alt.append("IP:" + name)
        except ValueError:
            alt.append("DNS:" + name)
    with open(ext, "w", encoding="ascii") as out:
        out.write("subjectAltName=" + ",".join(alt) + "\n"
                  "basicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n")
    subprocess.run([OPENSSL, "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
                    "-CAserial", os.path.join(folder, "ca.srl"), "-CAcreateserial", "-days", "2",
                    "-extfile", ext, "-out", pem], **QUIET)
    return pem, key


ENCODED_WORD = re.compile(r"=\?([^?]+)\?([bBqQ])\?([^?]*)\?=")


def parse_message(content):
    msg = email.message_from_bytes(content, policy=email.policy.default)
    defects = [type(d).__name__ for d in msg.defects]
    headers = {}
    for name, value in msg.items():
        headers[name.lower()] = str(value)
        defects += [type(d).__name__ for d in getattr(value, "defects", [])]
    if any(byte > 127 for byte in content):
        defects.append("EightBitData")  # nothing announced 8BITMIME or SMTPUTF8
    raw_lines = content.split(b"\r\n")
    if any(len(line) > 998 for line in raw_lines):
        defects.append("LineOver998")
    # Each encoded-word must hold whole characters on its own (RFC 2047, 5).
    for line in raw_lines:
        for charset, encoding, text in ENCODED_WORD.findall(line.decode("ascii", "replace")):
            if encoding.upper() != "B":
                continue
            try:
                base64.b64decode(text, validate=True).decode(charset, "strict")
            except (ValueError, LookupError):
                defects.append("EncodedWordSplitsCharacter")
    body = msg.get_content() if msg.get_content_maintype() == "text" else None
    if body is not None:
        body = body.replace("\r\n", "\n")
    return {
        "headers": headers,
        "subject": headers.get("subject", ""),
        "body": body,
        "charset": msg.get_content_charset(),
        "transfer_encoding": msg.get("content-transfer-encoding", ""),
        "defects": defects,
        "raw": content.decode("utf-8", "replace"),
    }


class Recorder:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")
        self.connections = 0

    def write(self, record):
        self.file.write(json.dumps(record) + "\n")
        self.file.flush()


def build_server_class(options, recorder):
    class RecordingSMTP(SMTP):
        """Records each command with its final reply line, before the reply is sent."""

        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            recorder.connections += 1
            self.conn = recorder.connections
            self.current = ("CONNECT", "")
            self.closed = False
            for name, method in list(self._smtp_methods.items()):
                self._smtp_methods[name] = self._recording(name, method)

        def _recording(self, name, method):
            async def wrapper(arg):
                argument = arg or ""
                if name == "AUTH":
                    argument = argument.split(" ")[0]
                self.current = (name, argument)
                await method(arg)
            return wrapper

        def tls_active(self):
            return self.session is not None and self.session.ssl is not None

        def record(self, command, argument, reply):
            recorder.write({"conn": self.conn, "tls": self.tls_active(), "command": command,
                            "argument": argument, "reply": reply})

        async def push(self, status):
            text = status.decode("utf-8", "replace") if isinstance(status, bytes) else status
            if len(text) < 4 or text[3] != "-":
                if options.reply_delay > 0:
                    await asyncio.sleep(options.reply_delay)
                self.record(self.current[0], self.current[1], text)
            if options.starttls_injection and self.current[0] == "STARTTLS":
                # A reply slipped in by a third party, in the same packet as the 220.
                status = text + "\r\n250 injected"
            await super().push(status)

        def connection_lost(self, error):
            if not self.closed:
                self.closed = True
                self.record("CLOSE", "", "")
            super().connection_lost(error)

    return RecordingSMTP


class Handler:
    def __init__(self, options, recorder):
        self.options = options
        self.recorder = recorder

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        if self.options.refuse_ehlo:
            session.extended_smtp = False
            return ["502 5.5.1 EHLO not implemented"]
        session.host_name = hostname
        kept = [r for r in responses if not r.startswith("250-AUTH")]
        if self.options.announce_auth:
            kept.insert(len(kept) - 1, "250-AUTH " + self.options.announce_auth)
        return kept

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.options.refuse_recipient:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.recorder.write({"conn": server.conn, "tls": server.tls_active(), "message": {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            **parse_message(envelope.original_content or envelope.content),
        }})
        return "250 2.0.0 Message accepted"


def build_authenticator(options, recorder):
    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        password = auth_data.password.decode("utf-8", "replace")
        password_ok = login == options.user and password == options.password
        recorder.write({"conn": server.conn, "tls": server.tls_active(), "auth": {
            "mechanism": mechanism, "login": login, "password_ok": password_ok}})
        if mechanism in options.refuse_mechanism or not password_ok:
            return AuthResult(success=False, handled=False,
                              message="535 5.7.8 Authentication credentials invalid (%s)"
                              % mechanism)
        return AuthResult(success=True, message=options.auth_success_reply or None)
    return authenticator


class Silent(asyncio.Protocol):
    """Takes the connection and never says a word."""

    def __init__(self, recorder):
        self.recorder = recorder

    def connection_made(self, transport):
        self.recorder.connections += 1
        self.conn = self.recorder.connections
        self.transport = transport
        self.recorder.write({"conn": self.conn, "tls": False, "command": "CONNECT",
                             "argument": "", "reply": ""})

    def connection_lost(self, error):
        self.recorder.write({"conn": self.conn, "tls": False, "command": "CLOSE",
                             "argument": "", "reply": ""})


async def serve(options):
    recorder = Recorder(options.record)
    loop = asyncio.get_running_loop()
    if options.silent:
        factory = lambda: Silent(recorder)
    else:
        tls_context = None
        if options.tls_dir:
            cert, key = make_certificate(options.tls_dir, options.tls_names.split(","),
                                         options.ca_dir)
            tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            tls_context.load_cert_chain(cert, key)
        server_class = build_server_class(options, recorder)
        handler = Handler(options, recorder)
        authenticator = build_authenticator(options, recorder)
        factory = lambda: server_class(
            handler, hostname="mail.test", ident="vantrel test server",
            tls_context=tls_context, require_starttls=False, auth_require_tls=False,
            authenticator=authenticator)
    server = await loop.create_server(factory, options.host, 0)
    port = server.sockets[0].getsockname()[1]
    print("listening %d" % port, flush=True)
    stop = loop.create_future()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, lambda: stop.done() or stop.set_result(None))
    try:
        await asyncio.wait_for(stop, options.lifetime)
    except asyncio.TimeoutError:
        print("lifetime over", file=sys.stderr)
    server.close()


def main():
    # aiosmtpd warns about its own deprecated attributes; that is no news for a test.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--record", required=True, help="file that receives the JSON lines")
    parser.add_argument("--tls-dir", help="offer STARTTLS with a CA and certificate made here")
    parser.add_argument("--ca-dir",
                        help="sign with the CA in this folder (ca.pem, ca.key), not one of its own")
    parser.add_argument("--tls-names", default="localhost",
                        help="comma-separated names (or addresses) of the certificate")
    parser.add_argument("--announce-auth", default="PLAIN LOGIN",
                        help='the AUTH line\'s mechanisms; "" announces no AUTH')
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--refuse-mechanism", action="append", default=[],
                        help="reject every login by this mechanism")
    parser.add_argument("--auth-success-reply", default="",
                        help="answer a good login with this instead of 235")
    parser.add_argument("--refuse-recipient", default="")
    parser.add_argument("--refuse-ehlo", action="store_true")
    parser.add_argument("--starttls-injection", action="store_true",
                        help="send a plain-text reply right behind the 220 to STARTTLS")
    parser.add_argument("--silent", action="store_true", help="accept and never answer")
    parser.add_argument("--reply-delay", type=float, default=0,
                        help="seconds to wait before each final reply line, greeting included")
    parser.add_argument("--lifetime", type=float, default=120)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
