#!/usr/bin/python3
"""A small HTTP server for the tests, on a loopback address and a free port.

Prints "PORT <n>" on its first line of output once it listens, then serves:
  static files from --root (a file NAME.content-type beside NAME sets its Content-Type)
  /redirect?to=URL&code=301|302|303|307|308
  /status/N                      status N with a short HTML body
  /slow?bytes=N&delay=MS&chunk=K&wait=MS
                                 N bytes ('x'), K at a time (default 1024), MS between pieces;
                                 wait=MS before the headers (for time-outs)
  /chunked?part=A&part=B&delay=MS&type=T
                                 each part sent as one chunk of a chunked body
  /cut?announce=N&send=M         Content-Length N, then the connection cut after M bytes
  /big?size=N                    N bytes streamed with Content-Length
  /meta-refresh?to=URL&delay=S   an HTML page that moves on by <meta http-equiv="refresh">
  /echo?body=TEXT&type=T&filename=NAME&status=N
                                 TEXT served as type T, optionally as an attachment NAME
POST is answered like GET (the request body is read and dropped).
"""
import argparse
import html
import os
import socket
import ssl
import sys
import time
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class Handler(SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        if os.environ.get("HALVORAN_HTTP_LOG"):
            sys.stderr.write("%s\n" % (format % args))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        route = ROUTES.get(url.path)
        if route is None and url.path.startswith("/status/"):
            route = Handler.status_page
        if route is None:
            return super().do_GET()
        try:
            route(self, url, query)
        except OSError:  # the client went away
            self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.do_GET()

    def guess_type(self, path):
        sidecar = str(path) + ".content-type"
        if os.path.isfile(sidecar):
            with open(sidecar, encoding="utf-8") as f:
                return f.read().strip()
        return super().guess_type(path)

    # --- helpers ---------------------------------------------------------------------------------

    def arg(self, query, name, default=""):
        values = query.get(name)
        return values[0] if values else default

    def send_body(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    # --- routes ----------------------------------------------------------------------------------

    def redirect(self, url, query):
        code = int(self.arg(query, "code", "302"))
        target = self.arg(query, "to")
        self.send_body(code, "<html><body>moved</body></html>", headers=[("Location", target)])

    def status_page(self, url, query):
        code = int(url.path[len("/status/"):])
        self.send_body(code, "<html><head><title>status %d</title></head><body>status %d</body></html>"
                       % (code, code))

    def slow(self, url, query):
        size = int(self.arg(query, "bytes", "0"))
        delay = int(self.arg(query, "delay", "100")) / 1000.0
        piece = max(1, int(self.arg(query, "chunk", "1024")))
        time.sleep(int(self.arg(query, "wait", "0")) / 1000.0)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        sent = 0
        while sent < size:
            n = min(piece, size - sent)
            self.wfile.write(b"x" * n)
            self.wfile.flush()
            sent += n
            if sent < size:
                time.sleep(delay)

    def chunked(self, url, query):
        delay = int(self.arg(query, "delay", "0")) / 1000.0
        self.send_response(200)
        self.send_header("Content-Type", self.arg(query, "type", "text/html; charset=utf-8"))
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for part in query.get("part", []):
            data = part.encode("utf-8")
            if not data:
                continue
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
            self.wfile.flush()
            time.sleep(delay)
        self.wfile.write(b"0\r\n\r\n")

    def cut(self, url, query):
        announce = int(self.arg(query, "announce", "1000"))
        send = int(self.arg(query, "send", "10"))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(announce))
        self.end_headers()
        self.wfile.write(b"x" * send)
        self.wfile.flush()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def big(self, url, query):
        size = int(self.arg(query, "size", "0"))
        block = bytes(range(256)) * 256  # 64 KiB
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        left = size
        while left > 0:
            n = min(len(block), left)
            self.wfile.write(block if n == len(block) else block[:n])
            left -= n

    def meta_refresh(self, url, query):
        target = html.escape(self.arg(query, "to"), quote=True)
        delay = int(self.arg(query, "delay", "0"))
        self.send_body(200, '<html><head><meta http-equiv="refresh" content="%d; url=%s">'
                       "<title>moving</title></head><body>moving</body></html>" % (delay, target))

    def echo(self, url, query):
        headers = []
        name = self.arg(query, "filename")
        if name:
            quoted = urllib.parse.quote(name, safe="")
            headers.append(("Content-Disposition", "attachment; filename*=UTF-8''" + quoted))
        self.send_body(int(self.arg(query, "status", "200")), self.arg(query, "body"),
                       self.arg(query, "type", "text/html; charset=utf-8"), headers)


ROUTES = {
    "/redirect": Handler.redirect,
    "/slow": Handler.slow,
    "/chunked": Handler.chunked,
    "/cut": Handler.cut,
    "/big": Handler.big,
    "/meta-refresh": Handler.meta_refresh,
    "/echo": Handler.echo,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    handler = lambda *a, **kw: Handler(*a, directory=args.root, **kw)
    server = ThreadingHTTPServer((args.host, args.port), handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
