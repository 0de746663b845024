"""A stand-in SMTP server for tests, and a reader of the messages it saved.

smtp_sink.py serve DIR [--cert FILE --key FILE] [--user NAME --password TEXT] [--require-auth]
    Listens on 127.0.0.1 and a free port (TLS from the first byte when a certificate is given),
    prints "PORT <n>", and saves every message as DIR/<n>.eml with DIR/<n>.json: the envelope's
    sender and recipients, the login the client authenticated with (null without AUTH) and the
    client's port, which tells connections apart. AUTH is offered without TLS too; only the given
    user and password pass. A TLS handshake that has not come within 3 seconds ends the
    connection. Recipients that start with "refuse" get 550. Ends when its standard
    input closes.

smtp_sink.py parse FILE
    Prints the message as Python's email module reads it, as JSON: the decoded headers, the
    content type and every leaf part (content type, charset, file name, text or hex bytes).
"""
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refuse"):
            return "550 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%03d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        info = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": getattr(session, "sink_login", None),
            "client_port": session.peer[1],
        }
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 Message accepted"


def serve(args):
    import argparse

    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--require-auth", action="store_true")
    options = parser.parse_args(args)
    folder = options.folder
    require_auth = options.require_auth
    user = options.user
    password = options.password
    context = None
    if options.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(options.cert, options.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        secret = auth_data.password.decode("utf-8", "replace")
        if user is not None and login == user and secret == password:
            session.sink_login = login
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False)

    handler = Sink(folder)

    async def main():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(
            lambda: SMTP(handler, hostname="sink.test", authenticator=authenticator,
                         auth_required=require_auth, auth_require_tls=False),
            "127.0.0.1", 0, ssl=context, ssl_handshake_timeout=3 if context else None)
        print("PORT", server.sockets[0].getsockname()[1], flush=True)
        await loop.run_in_executor(None, sys.stdin.read)
        server.close()

    asyncio.run(main())


def parse(path):
    from email import policy
    from email.parser import BytesParser

    with open(path, "rb") as f:
        msg = BytesParser(policy=policy.default).parse(f)
    parts = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        item = {
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "filename": part.get_filename(),
            "disposition": part.get_content_disposition(),
        }
        if part.get_content_maintype() == "text" and part.get_filename() is None:
            item["text"] = part.get_content()
        else:
            item["hex"] = part.get_payload(decode=True).hex()
        parts.append(item)
    print(json.dumps({
        "content_type": msg.get_content_type(),
        "headers": {k.lower(): str(v) for k, v in msg.items()},
        "parts": parts,
        "defects": [type(d).__name__ for p in msg.walk() for d in p.defects],
    }, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2:])
    else:
        parse(sys.argv[2])
