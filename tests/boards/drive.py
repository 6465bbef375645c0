#!/usr/bin/python3
"""drive.py BOARD PORT ROOT DATA_DIR [LOG_DIR [STEPS]]: calls a running board set up as
the sysop guide says, with the scripted caller, and tries the door there:

  1. a caller's first time: the door from the board's menu, the sign-up, a
     walk (E W W: the ballroom, the Entrance Hall, the living room), Q, and
     the board's menu again;
  2. the same caller again: "Welcome back", N at the sign-up, the menu again;
  3. a second caller drops the connection in the middle of a walk: the
     game's process must be gone within a second;
  4. both callers at once on two nodes, walking in turn, then Q on both;
  5. the player file in DATA_DIR holds each caller exactly once, and no
     game is left running under ROOT, the board's directory.

STEPS, a comma-separated list, picks some of them (first_call, second_call,
hang_up, two_nodes, player_file) or "refusal": the data directory hidden
for one call, it shows whether the launcher's line reaches the screen; or
"timings": five times two calls of the first caller, Q after a step of
the walk, and N at the sign-up, each timed from the key to the board's menu, with
whether the game's "Too bad. C-ya!" and its line end arrived.

A board that sends its callers to a door server over rlogin is driven the
same way: ROOT and DATA_DIR are then the board's directory on the door
server, DATA_ROOT/TAG (the games run there), and "refusal" hides it, so
the door server turns the caller away as a board it does not serve.
RLOGIN=1 says the door is reached so (Synchronet's ?rlogin sends the alias
as typed, not in capitals); PLAYERS names the sysop's tool when it is not
beside DATA_DIR.

BOARD is synchronet, wwiv, enigma or magicka (the classes below know how
each one's menus are walked and who its callers are).  Prints what it saw,
one line per check, and exits 1 if any failed.  Run by hand: the boards are
built outside the repository (tests/boards/README.md).
"""

import os
import re
import subprocess
import sys
import time

import caller


def game_pids(root):
    """The game's processes working under ROOT, the board's directory (the
    launcher becomes the game, so its name is the game's)."""
    pids = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/comm", encoding="latin-1") as f:
                    if f.read().strip() != "vantrellis":
                        continue
                if os.readlink(f"/proc/{entry}/cwd").startswith(root):
                    pids.add(int(entry))
            except OSError:
                pass
    return pids


def wait_gone(pids, limit):
    start = time.monotonic()
    while time.monotonic() - start < limit:
        if not any(os.path.exists(f"/proc/{p}") for p in pids):
            return time.monotonic() - start
        time.sleep(0.005)
    return None


class Board:
    """How one board is called: log-on, the way to the door, the menu after."""
    users = ()          # (login name, password, name as the game greets it)
    farewell_needed = True   # the game's last words on N must arrive

    def __init__(self, port):
        self.port = port

    def call(self, log):
        return caller.Caller(self.port, log)

    def log_on(self, c, user):
        raise NotImplementedError

    def open_door(self, c):
        raise NotImplementedError

    def back_at_menu(self, c):
        raise NotImplementedError


class Synchronet(Board):
    # Its drop files give the name in capitals; its ?rlogin sends %A as typed.
    users = ((("Zed Kappa", "vantrellis", "Zed Kappa"), ("Ann Orr", "vantrellis", "Ann Orr"))
             if os.environ.get("RLOGIN") else
             (("Zed Kappa", "vantrellis", "ZED KAPPA"), ("Ann Orr", "vantrellis", "ANN ORR")))
    prompts = [(r"\[Hit a key\]", " "), (r"bulletin or \[Quit\]: $", "q\r"),
               (r"new messages\? \[Yes\] No $", "n"),
               (r"location \(e\.g\. city, state\): $", "Brindlemoor\r"),
               (r"Network mail address[^\n]*\n :\s*$", "caller@example.org\r")]
    main = r"\xfe Main \xfe [^\n]*: $"
    # The section the door was put in (SBBS_SECTION, else Games).
    section = os.environ.get("SBBS_SECTION", "Games")
    # Its name there (SBBS_PROGRAM, else Vantrellis).
    program = os.environ.get("SBBS_PROGRAM", "Vantrellis")

    def log_on(self, c, user):
        c.expect("Login: ")
        c.line(user[0])
        c.expect("Password: ")
        c.line(user[1])
        answer_until(c, self.prompts, self.main)

    def open_door(self, c):
        # Another node's log-on notice may come first and wait for a key.
        c.send("x")
        answer_until(c, [(r"\[Hit a key\] $", " "), (self.main, "x")], r"Which, Quit or \[\d+\]: ")
        sections = dict((name, number) for number, name in
                        re.findall(r"(\d+): ([^\r\n]+)", c.text(c.mark - 400)))
        c.send(sections[self.section])
        m = c.expect(r"(\d+) \xb3 " + re.escape(self.program) + r" *\r")
        c.expect("Which or Quit: ")
        # The number alone picks it when no longer one could follow; an
        # Enter after it would reach the door as the first key.
        c.send(m.group(1).decode())
        c.pump(1.5)
        if "Would you like to play?" not in c.text(c.mark):
            c.send("\r")

    def back_at_menu(self, c):
        # After a ?rlogin program its module pauses before it clears the screen.
        answer_until(c, [(r"\[Hit a key\] $", " ")], r"Which or Quit: $")


class Wwiv(Board):
    # The first caller to apply becomes the sysop (#1).
    users = (("Wren Ash", "vantrel", "WREN ASH"), ("Tam Lee", "vantrel", "TAM LEE"))
    main = r"\[\d+\] \[[^\]\n]*\]: $"
    # WWIV can lose the last bytes a door writes just before it ends.
    farewell_needed = False
    prompts = [(r"More\? \[Y/n/c\]\s*$", "n"), (r"Read your mail now\? $", "n"),
               (r"Scan All Message Areas For New Messages\? $", "n"),
               (r"\[PAUSE\]\s*$|Hit any key\s*$", " "),
               (r"Anonymous\? $|Copy this mail to others\? $|Attach a file to this message\? $", "n"),
               (r"SY:\s*$", "SYSOP\r"),  # the system password, asked of the sysop
               (r"save this notification\? $", "n")]

    def sign_up(self, c, user):
        c.expect("NN: ")
        c.line("NEW")
        form = [(r"Create a new user account", "y"),
                (r"How wide is your screen[^\n]*$", "\r"), (r"How tall is your screen[^\n]*$", "\r"),
                (r"Name \(alias or real\)\s*:\s*$", user[0] + "\r"),
                (r"Real Name\s*:\s*$", user[0] + "\r"),
                (r"Birth Date[^:]*:\s*$", "01/02/1990\r"), (r"Phone[^:]*:\s*$", "555-555-0142\r"),
                (r"Callsign[^:]*:\s*$", "\r"), (r"Gender[^:]*:\s*$", "m"),
                (r"Country[^:]*:\s*$", "USA\r"), (r"ZIP or Postal Code\s*:\s*$", "12345\r"),
                (r"Street Address\s*:\s*$", "1 Road\r"),
                (r"Mail Address\s*:\s*$", "caller@example.org\r"),
                (r"computer type[^\n]*\n:\s*$", "3\r"), (r"Item to change or \[Q\] to Quit : $", "q"),
                (r"different password \(Y/N\)\? $", "y"),
                (r"new password, 3-8 chars\.\s*$", user[1] + "\r"), (r"PW:\s*$", user[1] + "\r"),
                (r"----\]\s*$", "Hello.\r/s\r")]
        answer_until(c, form + self.prompts, self.main, timeout=90)

    def log_on(self, c, user):
        c.expect("NN: ")
        c.line(user[0])
        answer_until(c, [(r"PW:\s*$", user[1] + "\r")] + self.prompts, self.main)

    def open_door(self, c):
        c.send(".")
        m = c.expect(r"(\d+)\D{0,40}Vantrellis")
        number = m.group(1).decode()
        c.expect(r":\s*$")
        # The number alone picks the chain; an Enter after it would answer
        # the question a second node is asked, "Care to join in?", with No.
        c.send(number)
        c.pump(1.5)
        if "Please wait" not in c.text(c.mark):
            c.send("\r")
            c.pump(1.5)
        if "Care to join in?" in c.text(c.mark):
            c.mark = len(c.raw)
            c.send("y")

    def back_at_menu(self, c):
        c.expect(r"Which Chain[^\n]*:\s*$")

    def add_chain(self, c, line):
        """The sysop's //CE: insert a chain at the end and set it as the
        guide's table says."""
        c.line("//CE")
        c.expect(r"SY:\s*$")
        c.line("SYSOP")
        c.expect(r"\(Q\)uit, \? :\s*$")
        c.send("I")
        c.expect(r"\('\$' for end\) :\s*$")
        c.send("$")
        c.expect(r"Which \(A-JL,\[=Prev,\]=Next\) :\s*$")
        c.send("A")
        c.expect(r"New Description\? ")
        c.send("\b" * len("** NEW CHAIN **"))  # what a new chain's field starts as
        c.line("Vantrellis")
        c.expect(r"Which \(A-JL,\[=Prev,\]=Next\) :\s*$")
        c.send("B")
        c.expect(r"Enter Command Line\.\s*:")
        c.send("\b\b\b")           # the REM a new chain starts with
        c.line(line)
        for key in "EH":
            c.expect(r"Which \(A-JL,\[=Prev,\]=Next\) :\s*$")
            c.send(key)
        c.expect(r"Which \(A-JL,\[=Prev,\]=Next\) :\s*$")
        shown = c.text(c.mark - 3000)
        c.send("Q")
        c.expect(r"\(Q\)uit, \? :\s*$")
        c.send("Q")
        c.expect(self.main)
        return shown


class Magicka(Board):
    # Login names of letters, digits and spaces; a first name of one word.
    users = (("quin", "vantrellis", "quin"), ("rhea", "vantrellis", "rhea"))
    main = r"\[Time Left \d+m\]-> $"
    prompts = [(r"Press any key to continue\.\.\.\s*$", " "),
               (r"quick login\? \(Y/N\) : $", "n"), (r"Scan for new mail\? \(Y/N/S\): $", "n"),
               (r"Scan for new files\? \(Y/N\) : $", "n")]

    def sign_up(self, c, user):
        form = [(r"Login:> $", "new\r"), (r"login name: $", user[0] + "\r"),
                (r"first name: $", user[0].split()[0].title() + "\r"), (r"last name: $", "Voss\r"),
                (r"mail[^:]*: $", "caller@example.org\r"), (r"located: $", "Brindlemoor\r"),
                (r"password[^:]*: $", user[1] + "\r"), (r"Is this Correct\? \(Y/N\)\s*$", "y")]
        answer_until(c, self.prompts + form, self.main, timeout=60)

    def log_on(self, c, user):
        answer_until(c, [(r"Login:> $", user[0] + "\r"), (r"Password:> $", user[1] + "\r")]
                     + self.prompts, self.main)

    def open_door(self, c):
        c.send("d")
        c.expect(self.main)
        c.send("v")

    def back_at_menu(self, c):
        c.expect(self.main)


class Enigma(Board):
    # The first to apply becomes the sysop.
    users = (("pell", "vantrellis", "pell"), ("sula", "vantrellis", "sula"))
    main = r"cmd:[\s\S]{0,400}Main Menu|Main Menu[\s\S]{0,400}cmd:"
    doors = r"Doors Menu|cmd:"
    prompts = [(r">> smash your keyboard <<\s*$", " "), (r"yeah! / nAH\s*$", "\r"),
               (r"Perform global newscan\?[\s\S]*yes / no\s*$", "n")]

    def call(self, log):
        # ENiGMA asks the terminal where its cursor is, and waits for it.
        return caller.Caller(self.port, log, rows=25)

    def sign_up(self, c, user):
        c.expect("log off")
        c.pump(1.0)
        c.send("\x1b[B")          # the matrix's second item, apply
        c.send("\r")
        c.expect(">> smash your keyboard <<")
        c.send(" ")
        c.expect("apply / cancel")
        for value in (user[0], user[0].title() + " Voss", "19900102", "M", "Brindlemoor",
                      "None", user[0] + "@example.org", "", user[1], user[1], ""):
            c.send(value + "\r")
            c.pump(0.3)
        # The account is made; a new user is then asked for a note to the
        # sysop in the full-screen editor (its footer "ESC : menu"), or
        # reaches the main menu.
        answer_until(c, self.prompts, self.main + r"|ESC : menu", timeout=60)

    def log_on(self, c, user):
        c.expect("log off")
        c.pump(1.0)
        c.send("\r")               # the matrix's first item, login
        c.pump(1.0)
        c.send(user[0] + "\r")
        c.pump(0.5)
        c.send(user[1] + "\r")
        answer_until(c, self.prompts, self.main)

    # The door's key in the doors menu (ENIGMA_KEY, else V).
    key = os.environ.get("ENIGMA_KEY", "v")

    def open_door(self, c):
        c.send("d\r")
        c.expect(r"cmd:")
        c.pump(0.5)
        c.send(self.key + "\r")

    def back_at_menu(self, c):
        c.expect(r"cmd:")


def answer_until(c, prompts, done, timeout=40):
    """Answers the board's log-on questions until DONE shows."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        c.pump(0.3)
        shown = c.text(c.mark)
        if re.search(done, shown):
            c.mark = len(c.raw)
            return
        for pattern, keys in prompts:
            if re.search(pattern, shown):
                c.mark = len(c.raw)
                c.send(keys)
                break
    raise caller.Timeout(f"never reached {done!r}: {c.text(c.mark)[-300:]!r}")


BOARDS = {"synchronet": Synchronet, "wwiv": Wwiv, "magicka": Magicka, "enigma": Enigma}
STEPS = "first_call,second_call,hang_up,two_nodes,player_file"


class Run:
    def __init__(self, board, root, data_dir, log_dir):
        self.board, self.root, self.data_dir, self.log_dir = board, root, data_dir, log_dir
        self.failed = 0
        self.calls = 0
        self.open = []

    def check(self, ok, what):
        print(("ok     " if ok else "FAILED ") + what)
        self.failed += 0 if ok else 1
        return ok

    def call(self, user):
        self.calls += 1
        c = self.board.call(os.path.join(self.log_dir, f"call{self.calls}.log"))
        self.open.append(c)
        self.board.log_on(c, user)
        return c

    def attempt(self, what, steps):
        try:
            steps()
        except caller.Timeout as e:
            self.check(False, f"{what}: {e}")
        finally:
            for c in self.open:
                if not c.closed:
                    c.hang_up()
            self.open = []
            time.sleep(1.0)

    def first_call(self):
        user = self.board.users[0]

        def steps():
            c = self.call(user)
            start = len(c.raw)
            self.board.open_door(c)
            c.expect("Would you like to play\\?")
            self.check("Welcome back" not in c.text(start), f"{user[0]}: greeted as new")
            c.send("y")
            c.expect(f"Welcome, {re.escape(user[2])}\\.")
            c.expect("You are in the Entrance Hall")
            c.expect("Command\\?")
            for key, room in (("e", "ballroom"), ("w", "Entrance Hall"), ("w", "living room")):
                c.send(key)
                c.expect(f"You are in the {room}")
                c.expect("Command\\?")
            c.send("Q")
            self.board.back_at_menu(c)
            self.check(True, f"{user[0]}: sign-up as {user[2]!r}, the walk, Q back to the board")
            c.hang_up()
        self.attempt("first call", steps)

    def second_call(self):
        user = self.board.users[0]

        def steps():
            c = self.call(user)
            self.board.open_door(c)
            c.expect(f"Welcome back, {re.escape(user[2])}\\.")
            c.expect("Would you like to play\\?")
            start = len(c.raw)
            c.send("n")
            self.board.back_at_menu(c)
            said = "Too bad. C-ya!" in c.text(start)
            self.check(said or not self.board.farewell_needed,
                       f"{user[0]}: \"Welcome back\" on the next call, N back to the board"
                       + ("" if said else " (the game's \"Too bad. C-ya!\" lost by the board)"))
            c.hang_up()
        self.attempt("second call", steps)

    def into_ballroom(self, user):
        """A call of `user` that opens the door, plays and steps east."""
        c = self.call(user)
        self.board.open_door(c)
        c.expect("Would you like to play\\?")
        c.send("y")
        c.expect("Command\\?")
        c.send("e")
        c.expect("You are in the ballroom")
        return c

    def hang_up(self):
        user = self.board.users[1]

        def steps():
            before = game_pids(self.root)
            c = self.into_ballroom(user)
            ours = game_pids(self.root) - before
            if not self.check(bool(ours), f"{user[0]}: the game's process seen mid-walk"):
                return
            c.hang_up()
            gone = wait_gone(ours, 12.0)
            self.check(gone is not None and gone < 1.0,
                       f"{user[0]}: hang-up mid-walk, the game gone after "
                       + (f"{gone:.3f} s" if gone is not None else "more than 12 s"))
        self.attempt("hang-up", steps)

    def two_nodes(self):
        def steps():
            calls = [self.call(user) for user in self.board.users]
            for c in calls:
                self.board.open_door(c)
            for c in calls:
                c.expect("Would you like to play\\?")
                c.send("y")
            for c in calls:
                c.expect("Command\\?")
            for key, room in (("e", "ballroom"), ("w", "Entrance Hall")):
                for c in calls:
                    c.send(key)
                for c in calls:
                    c.expect(f"You are in the {room}")
                    c.expect("Command\\?")
            for c in calls:
                c.send("Q")
            for c in calls:
                self.board.back_at_menu(c)
            self.check(True, "two nodes in the door at once: both walked, both back at the board")
            for c in calls:
                c.hang_up()
        self.attempt("two nodes", steps)

    def timings(self, calls=5):
        """How long Q and N take to bring the caller back to the board, and
        whether the game's last words arrive."""
        user = self.board.users[0]
        for _ in range(calls):
            def steps():
                c = self.into_ballroom(user)
                c.expect("Command\\?")
                start = time.monotonic()
                c.send("Q")
                self.board.back_at_menu(c)
                q_time = time.monotonic() - start
                c.hang_up()
                c = self.call(user)
                self.board.open_door(c)
                c.expect("Would you like to play\\?")
                at = len(c.raw)
                start = time.monotonic()
                c.send("n")
                self.board.back_at_menu(c)
                n_time = time.monotonic() - start
                shown = bytes(c.raw[at:])
                words = ("with its line end" if re.search(rb"Too bad\. C-ya!\r*\n", shown) else
                         "without its line end" if b"Too bad. C-ya!" in shown else "lost")
                print(f"seen   Q back at the board after {q_time:.3f} s; N after {n_time:.3f} s, "
                      f"\"Too bad. C-ya!\" {words}")
                c.hang_up()
            self.attempt("timings", steps)

    def accounts(self):
        """The callers apply through the board's own new-user questions."""
        for user in self.board.users:
            def steps(user=user):
                c = self.board.call(os.path.join(self.log_dir, f"apply-{user[0]}.log"))
                self.open.append(c)
                self.board.sign_up(c, user)
                self.check(True, f"{user[0]}: a new account on the board")
            self.attempt("sign-up", steps)

    def wwiv_chain(self):
        """The chain added by the sysop with //CE, as the guide's table says."""
        def steps():
            c = self.call(self.board.users[0])
            shown = self.board.add_chain(c, os.environ["DOOR_LINE"])
            for label in ("A) Description  : Vantrellis\r",
                          "B) Filename     : " + os.environ["DOOR_LINE"], "E) Exec Mode    : STDIO",
                          "H) Multi user   : Yes"):
                self.check(label in shown, f"the chain editor shows {label!r}")
        self.attempt("the chain", steps)

    def refusal(self):
        """The launcher refused (the data directory hidden for the call):
        whether its line reaches the caller's screen."""
        user = self.board.users[0]
        hidden = self.data_dir.rstrip("/") + ".hidden"
        os.rename(self.data_dir, hidden)

        def steps():
            c = self.call(user)
            start = len(c.raw)
            self.board.open_door(c)
            self.board.back_at_menu(c)
            shown = bytes(c.raw[start:])
            line = (re.search(rb"vantrellis-door: [^\r\n\0\x1b]*", shown)
                    or re.search(rb"This door server does not serve your board\.", shown))
            print("seen   on the caller's screen: "
                  + (repr(line.group(0).decode("latin-1")) if line else "no launcher line")
                  + (", followed by a NUL" if line and b"\0" in shown[line.end():line.end() + 4]
                     else "")
                  + (", after a NUL" if line and b"\0" in shown[max(0, line.start() - 4):line.start()]
                     else ""))
            c.hang_up()
        try:
            self.attempt("refusal", steps)
        finally:
            os.rename(hidden, self.data_dir)

    def player_file(self):
        tool = os.environ.get("PLAYERS") or os.path.join(
            os.path.dirname(os.path.abspath(self.data_dir)), "vantrellis-players")
        if not os.path.exists(tool):
            tool = "/usr/games/vantrellis-players"
        # Names are bytes as the board gave them, 0x80 and above too.
        done = subprocess.run([tool, "-d", self.data_dir, "list", "--tsv"], capture_output=True,
                              encoding="latin-1", check=False)
        names = [line.split("\t")[1] for line in done.stdout.splitlines() if "\tcaller" in line]
        for user in self.board.users:
            self.check(names.count(user[2]) == 1,
                       f"the player file holds {user[2]!r} {names.count(user[2])} time(s)")
        check = subprocess.run([tool, "-d", self.data_dir, "check"], capture_output=True,
                               encoding="latin-1", check=False)
        self.check(check.returncode == 0, "vantrellis-players check: " + check.stdout.strip())


def main():
    name, port, root, data_dir = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    log_dir = sys.argv[5] if len(sys.argv) > 5 else f"/tmp/drive-{name}"
    steps = (sys.argv[6] if len(sys.argv) > 6 else STEPS).split(",")
    os.makedirs(log_dir, exist_ok=True)
    run = Run(BOARDS[name](port), os.path.realpath(root), data_dir, log_dir)
    for step in steps:
        getattr(run, step)()
    leftover = game_pids(run.root)
    run.check(not leftover, f"no game left running ({len(leftover)} found)")
    print(f"{name}: {run.failed} failed; the callers' screens are in {log_dir}")
    return 1 if run.failed else 0


if __name__ == "__main__":
    sys.exit(main())
