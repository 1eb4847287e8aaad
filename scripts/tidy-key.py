#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The name of a clean clang-tidy result of one source file (scripts/lint.sh).

   scripts/tidy-key.py COMPILE_COMMANDS_JSON SOURCE SALT

Prints a SHA-256 over everything clang-tidy reads for SOURCE: clang-tidy's
version; SALT (the options lint.sh gives); every .clang-tidy from the
source's folder up; and for each compile command of SOURCE, the command and
the preprocessed text with comments (the source and every header it
includes, with their paths and their NOLINT comments), made by the clang
of clang-tidy's own version. Exits 1, printing nothing, when it cannot say
(no command, no clang of that version, a preprocessor error): lint.sh then
checks the file.
"""
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

# The options of a command that name outputs, or that only compile: the
# preprocessor run leaves them out (as clang-tidy does).
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROP = {"-c", "-MD", "-MMD"}


def version(tool):
    """The whole --version text and the major version."""
    out = subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout
    found = re.search(r"version (\d+)\.", out)
    return out, found.group(1) if found else None


def preprocess_args(command, major):
    words = command["arguments"] if "arguments" in command else shlex.split(command["command"])
    # clang-tidy takes a compiler named ...++ for C++, others for C.
    args = [("clang++-" if words[0].endswith("++") else "clang-") + major]
    skip = False
    for w in words[1:]:
        if skip:
            skip = False
        elif w in DROP_WITH_VALUE:
            skip = True
        elif w in DROP or any(w.startswith(o) and len(w) > len(o) for o in DROP_WITH_VALUE):
            continue
        else:
            args.append(w)
    return args + ["-E", "-C", "-o", "-"]


def main():
    db_path, source, salt = sys.argv[1:4]
    with open(db_path, encoding="utf-8") as f:
        commands = [c for c in json.load(f)
                    if os.path.normpath(os.path.join(c["directory"], c["file"])) == source]
    tidy_text, major = version("clang-tidy")
    if not commands or not major or not (shutil.which("clang-" + major) and
                                         shutil.which("clang++-" + major)):
        return 1
    digest = hashlib.sha256()
    for part in (tidy_text, salt):
        digest.update(part.encode() + b"\0")
    folder = os.path.dirname(source)
    while True:
        config = os.path.join(folder, ".clang-tidy")
        if os.path.isfile(config):
            with open(config, "rb") as f:
                digest.update(config.encode() + b"\0" + f.read() + b"\0")
        if folder == os.path.dirname(folder):
            break
        folder = os.path.dirname(folder)
    for c in commands:
        digest.update(json.dumps(c, sort_keys=True).encode() + b"\0")
        run = subprocess.run(preprocess_args(c, major), cwd=c["directory"], capture_output=True,
                             check=False)
        if run.returncode != 0:
            return 1
        digest.update(run.stdout + b"\0")
    print(digest.hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main())
