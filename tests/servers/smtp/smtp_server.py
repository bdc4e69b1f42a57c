"""An SMTP server for the tests: aiosmtpd on loopback, storing each message it accepts.

Every accepted message is written to STORE/<n>.eml (the raw bytes) with STORE/<n>.rcpt (one
recipient a line). Each AUTH attempt adds a line to STORE/auth.log. Recipients whose local part
starts with "refuse" are refused; a message to a recipient starting with "drop" makes the server
close the connection instead of answering the end of its DATA.
"""

import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("refuse"):
            return "550 5.1.1 <%s>: Recipient address rejected: no such user here" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r.lower().startswith("drop") for r in envelope.rcpt_tos):
            server.transport.abort()
            return "250 never sent"
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".rcpt.tmp", "w") as f:
            f.write("\n".join(envelope.rcpt_tos) + "\n")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".rcpt.tmp", base + ".rcpt")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 OK: queued as %d" % self.count


class Authenticator:
    def __init__(self, folder, user, password):
        self.log = os.path.join(folder, "auth.log")
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        with open(self.log, "a") as f:
            f.write("%s tls=%s\n" % (mechanism, session.ssl is not None))
        if isinstance(auth_data, LoginPassword) and auth_data.login == self.user \
                and auth_data.password == self.password:
            return AuthResult(success=True)
        # A refusal the client does not wait on forever.
        return AuthResult(success=False, handled=False)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--mode", choices=["starttls", "implicit", "plain"], required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--store", required=True)
    p.add_argument("--user", default="kid")
    p.add_argument("--password", default="secret")
    a = p.parse_args()

    context = None
    if a.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
    handler = Store(a.store)
    authenticator = Authenticator(a.store, a.user, a.password)

    def factory():
        return SMTP(handler,
                    hostname="localhost",
                    tls_context=context if a.mode == "starttls" else None,
                    authenticator=authenticator,
                    # An implicit TLS connection is not seen as TLS by this check.
                    auth_require_tls=a.mode == "starttls",
                    auth_required=True,
                    data_size_limit=64 * 1024 * 1024)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host=a.host, port=a.port,
        ssl=context if a.mode == "implicit" else None))
    print("ready", flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    sys.exit(main())
