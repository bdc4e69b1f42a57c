"""A scripted POP3 server for faults a real server will not produce.

fakepop3.py PORTFILE LOGFILE MAILDIR MODE
MODE "cut": the first RETR of the last message sends half of it and drops the connection;
later sessions behave. MODE "notls": no STLS is offered. Every command line received is
appended to LOGFILE (so a test can see that no password was sent). DELE takes effect at QUIT.
"""
import os
import socket
import sys

portfile, logfile, maildir, mode = sys.argv[1:5]
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 0))
srv.listen(5)
with open(portfile + ".part", "w") as f:
    f.write(str(srv.getsockname()[1]))
os.rename(portfile + ".part", portfile)
cut_done = False


def session(conn):
    global cut_done
    names = sorted(os.listdir(maildir))
    bodies = [open(os.path.join(maildir, n), "rb").read() for n in names]
    deleted = set()
    f = conn.makefile("rb")
    conn.sendall(b"+OK fake ready\r\n")
    for raw in f:
        line = raw.decode("latin-1").rstrip("\r\n")
        with open(logfile, "a") as log:
            log.write(line + "\n")
        cmd = line.split(" ")[0].upper()
        arg = line[len(cmd) + 1:]
        if cmd == "CAPA":
            conn.sendall(b"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n")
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
            if mode == "cut" and not cut_done and n == len(bodies):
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
