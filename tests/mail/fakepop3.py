"""A scripted POP3 server for faults a real server will not produce.

fakepop3.py PORTFILE LOGFILE MAILDIR MODE
MODE, words joined by ",": "cut": the first RETR of the last message sends half of it and drops
the connection; later sessions behave. "notls": no STLS is offered. "pipelining": PIPELINING is
offered. Every command line received is appended to LOGFILE (so a test can see that no password
was sent), and a command that arrived before the answer to the one before it was sent is logged
as "pipelined: " + the command. DELE takes effect at QUIT.
"""
import os
import select
import socket
import sys

portfile, logfile, maildir, mode = sys.argv[1:5]
mode = mode.split(",")
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(5)
with open(portfile + ".part", "w") as f:
    f.write(str(srv.getsockname()[1]))
os.rename(portfile + ".part", portfile)
cut_done = False


def commands(conn):
    """Each command line, and whether the next one had already arrived when it was read."""
    buf = b""
    while True:
        while b"\n" not in buf:
            data = conn.recv(65536)
            if not data:
                return
            buf += data
        line, buf = buf.split(b"\n", 1)
        yield line, bool(buf) or bool(select.select([conn], [], [], 0)[0])


def session(conn):
    global cut_done
    names = sorted(os.listdir(maildir))
    bodies = [open(os.path.join(maildir, n), "rb").read() for n in names]
    deleted = set()
    conn.sendall(b"+OK fake ready\r\n")
    for raw, early in commands(conn):
        line = raw.decode("latin-1").rstrip("\r\n")
        with open(logfile, "a") as log:
            log.write(line + "\n")
            if early:
                log.write("pipelined: " + line + "\n")
        cmd = line.split(" ")[0].upper()
        arg = line[len(cmd) + 1:]
        if cmd == "CAPA":
            extra = b"PIPELINING\r\n" if "pipelining" in mode else b""
            conn.sendall(b"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n" + extra + b".\r\n")
        elif cmd == "STLS":
            conn.sendall(b"-ERR not here\r\n")
        elif cmd in ("USER", "PASS", "NOOP", "RSET"):
            conn.sendall(b"+OK\r\n")
        elif cmd == "STAT":
            conn.sendall(b"+OK %d %d\r\n" % (len(bodies), sum(map(len, bodies))))
        elif cmd in ("LIST", "UIDL"):
            conn.sendall(b"+OK\r\n")
            for i, b in enumerate(bodies, 1):
                val = str(len(b)) if cmd == "LIST" else "uid-" + names[i - 1]
                conn.sendall(b"%d %s\r\n" % (i, val.encode()))
            conn.sendall(b".\r\n")
        elif cmd == "RETR":
            n = int(arg)
            data = bodies[n - 1].replace(b"\r\n.", b"\r\n..")
            if "cut" in mode and not cut_done and n == len(bodies):
                cut_done = True
                conn.sendall(b"+OK\r\n" + data[: len(data) // 2])
                conn.shutdown(socket.SHUT_RDWR)
                conn.close()
                return
            conn.sendall(b"+OK\r\n" + data + (b"" if data.endswith(b"\r\n") else b"\r\n") + b".\r\n")
        elif cmd == "DELE":
            deleted.add(int(arg))
            conn.sendall(b"+OK\r\n")
        elif cmd == "QUIT":
            for n in deleted:
                os.remove(os.path.join(maildir, names[n - 1]))
            conn.sendall(b"+OK bye\r\n")
            conn.close()
            return
        else:
            conn.sendall(b"-ERR unknown\r\n")
    conn.close()


while True:
    c, _ = srv.accept()
    try:
        session(c)
    except OSError:
        pass
