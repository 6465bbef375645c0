#!/usr/bin/python3
"""synchronet-scfg.py CTRL_DIR DOOR_DIR NAME: adds the door to a Synchronet
board through its SCFG, key by key, as the sysop guide's table says: in the
Games section, a program NAME with the absolute command line, Native, I/O
Method Standard (WWIV colour codes No, echo as it is, Translate Character
Set No), drop file WWIV CHAIN.TXT (real names No, lower-case name No),
then saved.  Prints the program's settings screen as SCFG showed it.

synchronet-scfg.py CTRL_DIR '?rlogin HOST:PORT -s "[TAG]%A"' NAME: a
program that sends the callers to a door server instead, as the guide's
"calling board's side" says: only its Command Line typed in, the rest left
as SCFG makes a new program (Multiple Concurrent Users Yes, no drop file).

SCFG runs on a pseudo-terminal of 80x25; python3-pyte draws its screen.
Run by hand, as the board's user, with SCFG beside the board's programs
(CTRL_DIR/../exec/scfg).  The Initial Setup Wizard that SCFG starts on a
board it has never saved is left at once.
"""

import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time

import pyte

DOWN, UP, INSERT, ESC = "\x1bOB", "\x1bOA", "\x1b[2~", "\x1b"


class Screen(pyte.Screen):
    # SCFG's cursor moves carry a parameter pyte does not take.
    def cursor_back(self, count=None, *_args, **_kwargs):
        super().cursor_back(count)

    def cursor_forward(self, count=None, *_args, **_kwargs):
        super().cursor_forward(count)


def main():
    ctrl, door, name = sys.argv[1], sys.argv[2].rstrip("/"), sys.argv[3]
    scfg = os.path.join(os.path.dirname(os.path.abspath(ctrl)), "exec", "scfg")
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(SBBSCTRL=ctrl, TERM="xterm")
        os.execv(scfg, ["scfg", "-iC"])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    screen = Screen(80, 25)
    stream = pyte.ByteStream(screen)

    def pump(seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    stream.feed(os.read(fd, 65536))
                except OSError:
                    return

    def keys(*steps):
        for step in steps:
            os.write(fd, step.encode("latin-1"))
            pump(1.0)

    pump(2.0)
    if any("New install detected" in line for line in screen.display):
        keys("\r", ESC, "\r")                         # leave the setup wizard
    keys("E", "\r", "O", "\r", "G", "\r", "O", "\r")  # Games, Online Programs...
    keys(INSERT, name + "\r", "\r", "\r")             # name, internal code, open
    if door.startswith("?"):                          # a module: its line alone
        keys(DOWN, DOWN, DOWN, "\r", door + "\r")     # Command Line
        print("\n".join(line.rstrip() for line in screen.display))
        keys(ESC, ESC, ESC, ESC, ESC, "Y", "\r")      # out, and save
        pump(1.0)
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return
    keys(DOWN, DOWN, "\r", door + "\r")               # Start-up Directory
    keys(DOWN, "\r", door + "/vantrellis-door %f\r")  # Command Line
    keys(*[DOWN] * 6, "\r", "Y", "\r")                # Native Executable Yes
    keys(DOWN, "\r", UP, "\r", "\r", "\r", DOWN, "\r")  # I/O: Standard ... Translate No
    keys(*[DOWN] * 6, "\r", DOWN, DOWN, "\r", "N", "\r", "N", "\r")  # WWIV CHAIN.TXT
    print("\n".join(line.rstrip() for line in screen.display))
    keys(ESC, ESC, ESC, ESC, ESC, "Y", "\r")          # out, and save
    pump(1.0)
    os.kill(pid, 9)
    os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
