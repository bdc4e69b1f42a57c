#!/usr/bin/python3
"""An anonymous, read-only FTP server for the download tests that notes the password each
anonymous logon gives (one line in --log), so a test can see what the client sent.
Prints "PORT <n>" once it listens."""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    class Recording(DummyAuthorizer):
        def validate_authentication(self, username, password, handler):
            if username == "anonymous":
                with open(args.log, "a", encoding="utf-8") as log:
                    log.write(password + "\n")
            return super().validate_authentication(username, password, handler)

    authorizer = Recording()
    authorizer.add_anonymous(args.root)
    handler = FTPHandler
    handler.authorizer = authorizer
    config_logging(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
