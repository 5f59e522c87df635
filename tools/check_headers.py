#!/usr/bin/env python3
"""Compiles every tracked header of the product folders alone, each with its
library's own compile flags (read from the build tree's
compile_commands.json, less the precompiled header), and fails naming the
headers that do not compile: a header includes what it uses.

    check_headers.py BUILD [JOBS]
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Folders that are not product code.
FREE = {"tools", "tests", "bench", "fuzz", "cmake"}


def plain_flags(command):
    """The compiler and the flags of one compile command that a header
    compiled alone needs: include paths, definitions, language and warning
    settings; no precompiled header, input or output."""
    words = shlex.split(command)
    flags = [words[0]]
    skip_next = False
    for index, word in enumerate(words[1:], 1):
        if skip_next:
            skip_next = False
            continue
        if word in ("-o", "-c", "-include", "-MF", "-MT", "-MQ"):
            skip_next = True
            continue
        if word in ("-MD", "-MMD", "-Winvalid-pch") or word.startswith("-O"):
            continue
        if word in ("-isystem", "-I", "-D", "-iquote"):
            flags += [word, words[index + 1]]
            skip_next = True
            continue
        if word.startswith(("-I", "-D", "-std=", "-W", "-f", "-isystem")):
            flags.append(word)
    return flags


def folder_flags(build, source):
    """Each library folder (relative to the source tree) and its flags."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
        commands = json.load(file)
    build = os.path.realpath(build)
    found = {}
    for entry in commands:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(build + os.sep):
            relative = os.path.relpath(path, build)
            if "/CMakeFiles/" not in "/" + relative:
                continue
            folder = ("/" + relative).split("/CMakeFiles/")[0].strip("/")
        elif path.startswith(source + os.sep):
            folder = os.path.dirname(os.path.relpath(path, source))
        else:
            continue
        if not folder or folder.split("/")[0] in FREE or folder in found:
            continue
        found[folder] = plain_flags(entry["command"])
    return found


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else os.cpu_count() or 1
    source = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    flags = folder_flags(build, source)
    if not flags:
        sys.exit(f"check_headers: no product compile commands in {build}/compile_commands.json")
    tops = sorted({folder.split("/")[0] for folder in flags})
    headers = subprocess.run(["git", "ls-files", "--", *(f"{top}/*.h" for top in tops)], cwd=source,
                             check=True, capture_output=True, text=True).stdout.split()

    def compile_alone(header):
        folder = os.path.dirname(header)
        while folder not in flags and "/" in folder:
            folder = os.path.dirname(folder)
        if folder not in flags:
            return header, "no library folder compiles it"
        # Read from standard input, so that the header is not the main file
        # (#pragma once would warn there).
        result = subprocess.run([*flags[folder], "-x", "c++", "-fsyntax-only", "-"], cwd=source,
                                input=f'#include "{header}"\n', capture_output=True, text=True)
        return header, result.stderr if result.returncode != 0 else None

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        failed = [(header, error) for header, error in pool.map(compile_alone, headers) if error is not None]
    for header, error in failed:
        print(error, end="" if error.endswith("\n") else "\n")
    if failed:
        print(f"check_headers: {len(failed)} of {len(headers)} headers do not compile alone:")
        for header, _ in failed:
            print(f"  {header}")
        sys.exit(1)
    print(f"check_headers: all {len(headers)} headers compile alone")


if __name__ == "__main__":
    main()
