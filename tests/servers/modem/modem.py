#!/usr/bin/env python3
"""A modem on a pseudo-terminal: answers AT commands with OK and a dial with the result given.

Prints "TTY <slave path>" once ready, then serves until terminated.
"""
import os
import select
import sys
import tty

RESULTS = {"connect": b"CONNECT 33600", "nocarrier": b"NO CARRIER", "busy": b"BUSY",
           "noanswer": b"NO ANSWER"}


def main():
    result = RESULTS[sys.argv[1]]
    master, slave = os.openpty()
    # Raw, so the dialler's carriage returns arrive as sent and nothing is echoed; the slave
    # stays open here so the settings last between the dialler's opens.
    tty.setraw(slave)
    print("TTY", os.ttyname(slave), flush=True)
    pending = b""
    while True:
        select.select([master], [], [])
        pending += os.read(master, 256)
        while b"\r" in pending:
            line, pending = pending.split(b"\r", 1)
            command = line.strip().upper()
            if command.startswith(b"ATD"):
                os.write(master, b"\r\n" + result + b"\r\n")
            elif command.startswith(b"AT"):
                os.write(master, b"\r\nOK\r\n")


if __name__ == "__main__":
    main()
