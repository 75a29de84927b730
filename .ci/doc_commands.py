#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the commands that the user documents tell a reader to run, one per
line as "FILE: COMMAND", for .ci/jobs/docs.sh, which compares them with its
table (.ci/docs-commands.txt) and runs them.

Taken as commands:
  - every line of a ```sh, ```bash or ```console block of a Markdown file
    (blank lines and whole-line comments left out; a trailing "\\" joins the
    next line), less a trailing "# comment";
  - inline code in the Markdown text that starts with a command word
    (bash, cmake, ctest, cc, python3, npm, man, adpcmdec, ...) and has an
    argument;
  - the .B lines of the manual page's EXAMPLES section.
Usage: doc_commands.py [ROOT]             lists them
       doc_commands.py --plan TABLE [ROOT] checks them against TABLE (see
           .ci/docs-commands.txt) and prints the job's steps as shell lines
           "step LABEL COMMAND EXPECT" """
import re
import shlex
import sys
from pathlib import Path

MARKDOWN = ["README.md", "python/README.md", "js/README.md"]
MAN_PAGE = "tools/adpcmdec/adpcmdec.1"
SHELL_FENCES = {"sh", "bash", "console", "shell"}
COMMAND_WORDS = re.compile(
    r"^(bash|sh|cmake|ctest|cc|c\+\+|gcc|g\+\+|clang|python3?|/usr/bin/python3|pip3?|npm|npx|node|man|sudo|"
    r"apt-get|adpcmdec|sox|ffmpeg|sndfile-convert|venv/bin/\S+|build/\S+|scripts/\S+|bench/\S+|\./\S+)\s")


def strip_comment(line):
    """The line without a trailing shell comment (a # after a blank, outside quotes)."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i].rstrip()
    return line.rstrip()


def markdown_commands(text):
    found = []
    fence = None
    pending = ""
    prose = []
    for line in text.splitlines():
        m = re.match(r"^\s*```\s*(\S*)", line)
        if m:
            if fence is None:
                fence = m.group(1).lower()
            else:
                fence = None
            continue
        if fence is None:
            prose.append(line)
            continue
        if fence not in SHELL_FENCES:
            continue
        body = line.strip()
        if fence == "console" and body.startswith("$ "):
            body = body[2:]
        if pending:
            body = pending + " " + body
            pending = ""
        if body.endswith("\\"):
            pending = body[:-1].rstrip()
            continue
        body = strip_comment(body)
        if body and not body.startswith("#"):
            found.append(body)
    for m in re.finditer(r"`([^`\n]+)`", "\n".join(prose)):
        span = m.group(1).strip()
        if COMMAND_WORDS.match(span + " ") and " " in span:
            found.append(span)
    return found


def man_commands(text):
    found = []
    in_examples = False
    previous = ""
    for line in text.splitlines():
        if line.startswith(".SH"):
            in_examples = line.split(None, 1)[1:] == ["EXAMPLES"]
        elif in_examples and previous == ".TP" and line.startswith(".B "):
            found.append(line[3:].replace("\\-", "-").replace("\\\\", "\\").strip())
        previous = line.strip()
    return found


def documented(root):
    found = []
    for name in MARKDOWN:
        found += [f"{name}: {c}" for c in markdown_commands((root / name).read_text(encoding="utf-8"))]
    found += [f"{MAN_PAGE}: {c}" for c in man_commands((root / MAN_PAGE).read_text(encoding="utf-8"))]
    return found


def read_table(path):
    """The table's entries in order: [label, run, expect, skip, why, by, as]."""
    entries = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if not line.startswith(" "):
            key, _, rest = line.partition(": ")
            if key == "job":
                entries.append(["job: " + rest, rest, None, None, None, None, None])
            elif key in MARKDOWN or key == MAN_PAGE:
                entries.append([line, rest, None, None, None, None, None])
            else:
                sys.exit(f"{path}:{number}: not FILE: COMMAND or job: SHELL")
            continue
        field, _, value = line.strip().partition(": ")
        slot = {"run": 1, "expect": 2, "skip": 3, "why": 4, "by": 5, "as": 6}.get(field)
        if slot is None or not entries:
            sys.exit(f"{path}:{number}: unknown line {line.strip()!r}")
        if slot == 2 and entries[-1][2]:
            value = entries[-1][2] + "\n" + value  # several expect: lines, each must match
        entries[-1][slot] = value
    return entries


def plan(table, root):
    entries = read_table(table)
    listed = {e[0] for e in entries if not e[0].startswith("job: ")}
    found = documented(root)
    problems = [f"documented but not in {table}: {c}" for c in dict.fromkeys(found) if c not in listed]
    problems += [f"in {table} but in no document: {c}" for c in sorted(listed - set(found))]
    for label, run, _, skip, why, by, written in entries:
        if run != label.partition(": ")[2] and not label.startswith("job: ") and not why:
            problems.append(f"{table}: '{label}' runs something else without a why: line")
        if by and not why:
            problems.append(f"{table}: '{label}' is run by {by} without a why: line")
        if written and not by:
            problems.append(f"{table}: '{label}' has an as: line without a by: line")
    if problems:
        for p in problems:
            print(f"echo {shlex.quote('docs: ' + p)}")
        print("exit 1")
        return
    for label, run, expect, skip, why, by, written in entries:
        if skip:
            print(f"skipped {shlex.quote(label)} {shlex.quote(skip)}")
        elif by:
            # Another part of CI runs it: the job checks that that file does.
            # By default it stands there as written (a fixed string); as: gives
            # an extended regular expression for a command that file spells
            # with its own variables.
            match = f"-E {shlex.quote(written)}" if written else f"-F {shlex.quote(run)}"
            print(f"run_by {shlex.quote(label)} {shlex.quote(by)} {match} {shlex.quote(why)}")
        else:
            print(f"step {shlex.quote(label)} {shlex.quote(run)} {shlex.quote(expect or '')}")


def main():
    args = sys.argv[1:]
    if args[:1] == ["--plan"]:
        plan(Path(args[1]), Path(args[2] if len(args) > 2 else "."))
        return
    for line in documented(Path(args[0] if args else ".")):
        print(line)


if __name__ == "__main__":
    main()
