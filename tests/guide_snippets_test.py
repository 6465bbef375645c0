#!/usr/bin/python3
"""guide_snippets_test.py GUIDE SOURCE_DIR: every snippet the sysop guide
shows a board parsing is parsed with a real reader of its format, and holds
what that board needs to start the door.

A fenced block's tag names its format: hjson (ENiGMA's menus, through the
npm hjson package's own command, the parser ENiGMA uses), json (WWIV's
chains.json) and ini (Magicka's doors.ini, Synchronet's install-xtrn.ini).
The guide's sh blocks must equal the wrappers the packages ship.  A board
that meets a broken snippet does not start, or starts without the door, so
any fault here fails the test.

The labels the guide's Synchronet setup quotes from SCFG (its tables and
its "In SCFG" paragraph) must be SCFG's own, as listed in
tests/boards/scfg-labels.txt; with SBBS_SOURCE naming a Synchronet source
tree, that list is checked against its source too.
"""

import configparser
import json
import os
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r"^```(\w+)\n(.*?)^```\n", re.M | re.S)


def blocks(guide):
    """(tag, text, line number) of every fenced block."""
    for m in FENCE.finditer(guide):
        yield m.group(1), m.group(2), guide.count("\n", 0, m.start()) + 1


def parse_hjson(text):
    tool = shutil.which("hjson")
    if tool is None:
        raise RuntimeError("no hjson command (npm's hjson): run scripts/ensure-tools test")
    done = subprocess.run([tool, "-c"], input=text.encode(), capture_output=True, check=False)
    if done.returncode != 0:
        raise ValueError(done.stderr.decode(errors="replace").strip())
    return json.loads(done.stdout)


def parse_json(text):
    return json.loads(text)


def parse_ini(text):
    # Both boards' readers take ; comments and keep % as it is (Synchronet's
    # %f), and neither knows a key outside a section.
    ini = configparser.ConfigParser(interpolation=None, inline_comment_prefixes=(";",),
                                    strict=True)
    ini.read_string(text)
    return ini


PARSERS = {"hjson": parse_hjson, "json": parse_json, "ini": parse_ini}

# Each reader must refuse these, or it is not reading the format at all.
BROKEN = [
    ("hjson", '{ value: { command: "V" }, action: @menu:doorVantrellis }\n'),
    ("hjson", "{\n    menus: {\n        doorVantrellis: {\n            desc: Vantrellis\n    }\n"),
    # An unquoted tag starts a list whose item runs to the end of the line.
    ("hjson", "{\n    config: {\n        host: doors.example.org\n        bbsTag: [BRD]\n    }\n}\n"),
    ("json", '{ "version": 1, "chains": [ { "filename": "x", }, ] }\n'),
    ("ini", "command = /path/to/vantrellis/vantrellis-magicka\nstdio = true\n"),
]


class Check:
    def __init__(self):
        self.faults = []

    def expect(self, ok, what):
        if not ok:
            self.faults.append(what)
        return ok


def door_server_menu(check, line, name, menu):
    """ENiGMA's plain rlogin module sending the caller to the door server:
    its tag in brackets, as a quoted string (unquoted, [TAG] starts a list
    whose item runs to the end of the line, and the file does not parse)."""
    config = menu.get("config", {})
    check.expect(isinstance(config.get("host"), str), f"line {line}: {name} has no host")
    check.expect(isinstance(config.get("rloginPort"), int), f"line {line}: {name}'s rloginPort is no number")
    check.expect(isinstance(config.get("bbsTag"), str) and
                 re.fullmatch(r"\[[A-Za-z0-9]{1,16}\]", config["bbsTag"]) is not None,
                 f"line {line}: {name}'s bbsTag is not a string [TAG]")


def enigma(check, parsed):
    """A door menu block and a key whose action names it."""
    menus = {}
    actions = []
    for line, value in parsed:
        if isinstance(value, dict) and isinstance(value.get("menus"), dict):
            menus.update((name, (line, menu)) for name, menu in value["menus"].items())
        elif isinstance(value, dict) and "action" in value:
            actions.append((line, value))
    check.expect(menus, "no Hjson block with a menus: { } block")
    check.expect(actions, "no Hjson menu key (value and action)")
    for name, (line, menu) in menus.items():
        if menu.get("module") == "goldmine":
            door_server_menu(check, line, name, menu)
            continue
        config = menu.get("config", {})
        check.expect(menu.get("module") == "abracadabra", f"line {line}: {name} is no abracadabra door")
        if str(config.get("cmd", "")).endswith("/vantrellis-rlogin-client"):
            # The rlogin client in its Magicka form: NODE and one more
            # argument, the name from the node's door32.sys.
            check.expect(config.get("args", [None])[0] == "{node}" and len(config["args"]) == 2,
                         f"line {line}: {name}'s args are not [ \"{{node}}\", ... ]")
            check.expect(config.get("dropFileType") == "DOOR32",
                         f"line {line}: {name} writes no door32.sys for the rlogin client")
        else:
            check.expect(str(config.get("cmd", "")).endswith("/vantrellis-door"),
                         f"line {line}: {name}'s cmd is not the launcher")
        check.expect(isinstance(config.get("args"), list), f"line {line}: {name}'s args is not a list")
        check.expect(config.get("io") == "stdio", f"line {line}: {name} is not io: stdio")
        check.expect(config.get("dropFileType") in ("DOOR", "DOOR32", "DORINFO"),
                     f"line {line}: {name} has no drop file type ENiGMA knows")
    for line, key in actions:
        action = key["action"]
        target = action[len("@menu:"):] if action.startswith("@menu:") else None
        check.expect(target in menus, f"line {line}: the key's action {action!r} names no menu shown")
        check.expect(isinstance(key.get("value"), dict) and "command" in key["value"],
                     f"line {line}: the key has no value: {{ command: ... }}")


def wwiv(check, parsed):
    """A chains.json WWIV reads: version 1 at least, a STDIO chain on %C."""
    check.expect(parsed, "no JSON block (WWIV's chains.json)")
    for line, value in parsed:
        if not check.expect(isinstance(value, dict), f"line {line}: chains.json is not an object"):
            continue
        check.expect(isinstance(value.get("version"), int) and value["version"] >= 1,
                     f"line {line}: no \"version\": 1 (WWIV refuses the file)")
        chains = value.get("chains")
        if not check.expect(isinstance(chains, list) and chains, f"line {line}: no chains list"):
            continue
        for chain in chains:
            check.expect("vantrellis-door %C" in chain.get("filename", ""),
                         f"line {line}: the chain's filename is not the launcher with %C")
            check.expect(chain.get("exec_mode") == "STDIO", f"line {line}: exec_mode is not STDIO")
            check.expect(chain.get("dir") in ("bbs", "temp"), f"line {line}: dir is not bbs or temp")
            check.expect(chain.get("multi_user") is True, f"line {line}: multi_user is not true")


def magicka(check, parsed):
    """A doors.ini section whose command is the wrapper, on a pty."""
    sections = [(line, ini[name]) for line, ini in parsed for name in ini.sections()]
    check.expect(sections, "no ini block with a section (Magicka's doors.ini)")
    for line, section in sections:
        check.expect(section.get("command", "").endswith(("/vantrellis-magicka", "/vantrellis-rlogin-client")),
                     f"line {line}: [{section.name}]'s command is not a wrapper shipped")
        # Magicka compares the value with "true", ignoring letter case.
        check.expect(section.get("stdio", "").lower() == "true",
                     f"line {line}: [{section.name}] lacks stdio = true")


def synchronet(check, source_dir):
    """The shipped install-xtrn.ini, as the installer reads it."""
    path = f"{source_dir}/share/install-xtrn.ini"
    try:
        ini = parse_ini(open(path, encoding="ascii").read())
    except (configparser.Error, UnicodeDecodeError) as e:
        check.expect(False, f"{path}: {e}")
        return
    progs = [ini[name] for name in ini.sections() if name.startswith("prog:")]
    if not check.expect(len(progs) == 1, f"{path}: not one [prog:...] section"):
        return
    prog = progs[0]
    check.expect(prog.get("cmd", "").split(" ")[0].endswith("vantrellis-door"),
                 f"{path}: cmd is not the launcher")
    settings = {word.strip() for word in prog.get("settings", "").split("|")}
    for bit in ("XTRN_NATIVE", "XTRN_MULTIUSER", "XTRN_IO_INTS", "XTRN_BIN"):
        check.expect(bit in settings, f"{path}: settings lack {bit}")
    check.expect(prog.get("type") == "XTRN_WWIV", f"{path}: type is not XTRN_WWIV (CHAIN.TXT)")


def read_scfg_labels(path):
    """{label: the string constants SCFG builds it from}."""
    labels = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                label, _, parts = line.partition(" = ")
                labels[label] = parts.split(" + ") if parts else [label]
    return labels


def scfg_quotes(guide):
    """What the guide's Synchronet section quotes from SCFG: each table's
    setting names, the leading word(s) of each value that is not a path,
    and every quoted text in the tables and in the "In SCFG" paragraph;
    with the number of tables and paragraphs seen."""
    m = re.search(r"^### Synchronet\n(.*?)^### ", guide, re.M | re.S)
    section = m.group(1) if m else ""
    quoted, tables = set(), 0
    for table in re.findall(r"^\|[^\n]*\|\n\|[-| ]+\|\n((?:\|[^\n]*\|\n)+)", section, re.M):
        tables += 1
        for row in table.splitlines():
            setting, value = [cell.strip() for cell in row.strip("|").split("|")[:2]]
            quoted.add(setting)
            if not value.startswith("`"):
                quoted.add(re.split(r";| \(", value)[0].replace("**", "").strip())
            quoted.update(re.findall(r'"([^"]+)"', value))
    paragraphs = re.findall(r"^\*\*In SCFG\*\*(.*?)\n\n", section, re.M | re.S)
    for paragraph in paragraphs:
        quoted.update(re.findall(r'"([^"]+)"', paragraph))
    return quoted, tables, len(paragraphs)


def scfg(check, guide, source_dir):
    """The guide's SCFG labels are SCFG's (the list read from its source)."""
    path = f"{source_dir}/tests/boards/scfg-labels.txt"
    labels = read_scfg_labels(path)
    quoted, tables, paragraphs = scfg_quotes(guide)
    check.expect(tables >= 2 and paragraphs == 1,
                 f"the guide's Synchronet section: {tables} setting tables and {paragraphs} "
                 "\"In SCFG\" paragraphs found, not two and one")
    for label in sorted(quoted - set(labels)):
        check.expect(False, f"the guide quotes {label!r} from SCFG, which is not in {path}")
    tree = os.environ.get("SBBS_SOURCE")
    if tree:
        source = ""
        for folder in ("src/sbbs3/scfg", "src/uifc"):
            for name in sorted(os.listdir(os.path.join(tree, folder))):
                if name.endswith(".c"):
                    with open(os.path.join(tree, folder, name), encoding="latin-1") as f:
                        source += f.read()
        for label, parts in labels.items():
            for part in parts:
                check.expect(f'"{part}"' in source,
                             f"{path}: {part!r} ({label!r}) is not a string in {tree}'s SCFG")


def wrappers(check, guide, source_dir):
    """Each sh block is the shipped wrapper its comment names."""
    shown = [(text, line) for tag, text, line in blocks(guide) if tag == "sh"]
    for name in ("vantrellis-magicka", "vantrellis-talisman", "vantrellis-rlogin-client"):
        with open(f"{source_dir}/share/{name}", encoding="ascii") as f:
            shipped = f.read()
        check.expect(any(text == shipped for text, _ in shown),
                     f"the guide does not show share/{name} as shipped")


def main():
    guide_path, source_dir = sys.argv[1], sys.argv[2]
    with open(guide_path, encoding="utf-8") as f:
        guide = f.read()
    check = Check()

    for tag, text in BROKEN:
        try:
            PARSERS[tag](text)
            check.expect(False, f"the {tag} reader took a broken snippet: {text!r}")
        except RuntimeError as e:
            check.expect(False, str(e))
        except (ValueError, configparser.Error):
            pass

    parsed = {tag: [] for tag in PARSERS}
    count = 0
    for tag, text, line in blocks(guide):
        if tag not in PARSERS:
            continue
        count += 1
        try:
            parsed[tag].append((line, PARSERS[tag](text)))
        except (ValueError, configparser.Error, RuntimeError) as e:
            check.expect(False, f"{guide_path}:{line}: the {tag} snippet does not parse: {e}")

    enigma(check, parsed["hjson"])
    wwiv(check, parsed["json"])
    magicka(check, parsed["ini"])
    synchronet(check, source_dir)
    scfg(check, guide, source_dir)
    wrappers(check, guide, source_dir)

    for fault in check.faults:
        print(f"FAULT: {fault}")
    print(f"{count} snippets parsed, {len(check.faults)} faults")
    return 1 if check.faults else 0


if __name__ == "__main__":
    sys.exit(main())
