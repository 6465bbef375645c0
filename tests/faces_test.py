"""Each program's code reaches only the headers of the parts it links.

Compiles (preprocessing only) a one-line probe that includes a header, with
the exact flags the build gives a source of that program or library, and
checks that the header is found when it belongs to a part that source
links, and not found otherwise.

faces_test.py BUILD_DIR
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile

# A source of each program's part; the headers it must reach; those it
# must not.
CASES = [
    ("src/flow/main.cpp",
     ["flow/play.h", "records/person.h", "files/refusal.h"],
     ["console/console.h", "store/append.h", "launch/launcher.h", "sysop/players_tool.h"]),
    ("src/flow/start_up.cpp",
     ["console/console.h", "store/append.h", "door/door_file.h"],
     ["drops/drop_file.h", "launch/run_dir.h", "sysop/file_scan.h"]),
    ("src/launch/main.cpp",
     ["launch/launcher.h", "files/refusal.h"],
     ["drops/drop_file.h", "console/console.h", "store/append.h", "sysop/players_tool.h"]),
    ("src/launch/launcher.cpp",
     ["drops/drop_file.h", "door/door_file.h", "files/new_file.h"],
     ["console/console.h", "store/append.h", "store/data_file.h", "sysop/file_scan.h"]),
    ("src/sysop/main.cpp",
     ["sysop/players_tool.h", "records/game_reader.h"],
     ["sysop/file_scan.h", "store/append.h", "console/console.h", "launch/launcher.h"]),
    ("src/sysop/players_tool.cpp",
     ["sysop/file_scan.h", "records/game_reader.h", "records/file_lock.h"],
     ["store/append.h", "store/data_file.h", "console/console.h", "drops/drop_file.h",
      "mansion/walk.h"]),
]


def command_for(commands, source):
    for entry in commands:
        if entry["file"].endswith("/" + source):
            return entry
    raise SystemExit(f"no compile command for {source}")


def reaches(entry, source, header, probe_dir):
    words = entry.get("arguments") or shlex.split(entry["command"])
    probe = os.path.join(probe_dir, "probe.cpp")
    with open(probe, "w") as out:
        out.write(f'#include "{header}"\n')
    # The compiler, its flags, less the source and the object file.
    args, skip = [], False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c"):
            skip = word == "-o"
            continue
        if word.endswith(source) or word == entry["file"]:
            continue
        args.append(word)
    run = subprocess.run(args + ["-E", probe, "-o", os.devnull], cwd=entry["directory"],
                         capture_output=True, text=True)
    if run.returncode != 0 and "No such file" not in run.stderr:
        raise SystemExit(f"{source} with {header}: {run.stderr}")
    return run.returncode == 0


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory() as probe_dir:
        for source, reachable, unreachable in CASES:
            entry = command_for(commands, source)
            for header in reachable:
                if not reaches(entry, source, header, probe_dir):
                    failures.append(f"{source} cannot include {header}, a part it links")
            for header in unreachable:
                if reaches(entry, source, header, probe_dir):
                    failures.append(f"{source} can include {header}, a part it does not link")
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
