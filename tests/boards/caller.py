"""A scripted telnet caller for trying the door on a running board.

It answers the board's telnet options as a plain ANSI terminal of 80x25
would (terminal type "ansi", window size, the board's echo and
go-ahead suppression), answers a cursor-position request, keeps what the
board sent (raw, and as text without escape sequences) and waits for texts
to appear.  Used by the drive scripts beside it; run by hand.
"""

import re
import socket
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS = 1, 3, 24, 31
ESCAPES = re.compile(rb"\x1b\[[0-9;?=]*[ -/]*[@-~]|\x1b[@-Z\\-_]")


class Timeout(Exception):
    pass


class Caller:
    def __init__(self, port, log_path=None, cols=80, rows=25, term=b"ansi"):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setblocking(False)
        self.cols, self.rows, self.term = cols, rows, term
        self.raw = bytearray()     # the board's bytes, telnet commands taken out
        self.mark = 0              # text before this was matched already
        self.log = open(log_path, "wb") if log_path else None
        self.pending = bytearray()
        self.closed = False

    # -- telnet
    def _command(self, verb, option):
        if verb == DO:
            reply = WILL if option in (TTYPE, NAWS, SGA) else WONT
            self._send_raw(bytes([IAC, reply, option]))
            if option == NAWS:
                self._send_raw(bytes([IAC, SB, NAWS, 0, self.cols, 0, self.rows, IAC, SE]))
        elif verb == WILL:
            self._send_raw(bytes([IAC, DO if option in (ECHO, SGA) else DONT, option]))

    def _feed(self, data):
        buf = self.pending + data
        self.pending = bytearray()
        i = 0
        out = bytearray()
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                self.pending = buf[i:]
                break
            verb = buf[i + 1]
            if verb == IAC:
                out.append(IAC)
                i += 2
            elif verb in (DO, DONT, WILL, WONT):
                if i + 2 >= len(buf):
                    self.pending = buf[i:]
                    break
                self._command(verb, buf[i + 2])
                i += 3
            elif verb == SB:
                end = buf.find(bytes([IAC, SE]), i)
                if end < 0:
                    self.pending = buf[i:]
                    break
                if buf[i + 2] == TTYPE:
                    self._send_raw(bytes([IAC, SB, TTYPE, 0]) + self.term + bytes([IAC, SE]))
                i = end + 2
            else:
                i += 2
        if b"\x1b[6n" in out:
            self._send_raw(b"\x1b[%d;%dR" % (self.rows, self.cols))
        self.raw += out
        if self.log:
            self.log.write(out)
            self.log.flush()

    def _send_raw(self, data):
        if not self.closed:
            self.sock.sendall(data)

    def pump(self, seconds=0.05):
        """Reads whatever arrives within the time given."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                data = self.sock.recv(65536)
                if not data:
                    self.closed = True
                    return
                self._feed(data)
                continue
            except BlockingIOError:
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.01)

    # -- the caller's side
    def text(self, start=0):
        """What the board sent from byte START, without escape sequences."""
        return ESCAPES.sub(b"", bytes(self.raw[start:])).decode("latin-1")

    def expect(self, pattern, timeout=15):
        """Waits for PATTERN (a regular expression) after the last match."""
        regex = re.compile(pattern.encode("latin-1") if isinstance(pattern, str) else pattern)
        deadline = time.monotonic() + timeout
        while True:
            plain = ESCAPES.sub(b"", bytes(self.raw[self.mark:]))
            m = regex.search(plain)
            if m:
                # Advance the mark past the match in the raw bytes: find how
                # many raw bytes make up the matched plain text.
                self.mark = self._raw_offset(self.mark, m.end())
                return m
            if self.closed or time.monotonic() >= deadline:
                raise Timeout(f"waited {timeout}s for {pattern!r}; last text: "
                              f"{plain[-400:].decode('latin-1')!r}")
            self.pump(0.05)

    def _raw_offset(self, start, plain_len):
        pos, seen = start, 0
        raw = bytes(self.raw)
        while seen < plain_len and pos < len(raw):
            m = ESCAPES.match(raw, pos)
            if m:
                pos = m.end()
                continue
            pos += 1
            seen += 1
        return pos

    def send(self, keys, gap=0.0):
        """Types KEYS, one at a time when GAP (seconds) is given."""
        data = keys.encode("latin-1") if isinstance(keys, str) else keys
        if gap <= 0:
            self._send_raw(data)
        else:
            for b in data:
                self._send_raw(bytes([b]))
                self.pump(gap)
        self.pump(0.02)

    def line(self, text):
        self.send(text + "\r")

    def hang_up(self):
        """Drops the connection as a caller's modem would."""
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        if self.log:
            self.log.close()
