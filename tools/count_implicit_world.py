#!/usr/bin/env python3
"""Counts the places that reach a game's world without being given one.

An implicit accessor is a function that finds the world through
CurrentWorld() (the world bound to the running thread) instead of taking it
as an argument: every function whose own body calls CurrentWorld(), and,
until nothing changes, every function that calls an accessor without passing
it a world (a helper private to its file passes this on within its file
only). A function that takes a world is never an accessor: a call that
passes one goes to the overload that takes it. A parameter with the default
`= CurrentWorld()` makes an accessor too, when a call leaves that argument
out. CurrentWorld() itself counts where code calls it outside an accessor.

A call counts as implicit when it passes no world: its argument count fits
the accessor's own parameters and its first argument names no world
(overloads that take the world take it first).

  count_implicit_world.py             the accessors, then the call sites per folder
  count_implicit_world.py --check     fails when a folder that must reach its
                                      world explicitly (EXPLICIT_ONLY) names
                                      CurrentWorld() or calls accessors beyond
                                      its ceiling (none unless CEILINGS names
                                      one), when another folder of CEILINGS
                                      calls more than its ceiling, or when a
                                      process-wide default world is back; it
                                      first proves on a planted tree that it
                                      catches a violation
  count_implicit_world.py --root DIR  counts the tree at DIR
"""

import argparse
import bisect
import os
import re
import sys
import tempfile

from source_text import strip_source

PRODUCT = ["platform", "data", "files", "world", "gameloop", "transport", "vehicles", "economy", "ai",
           "engine", "view", "game", "ui", "app", "ingame", "frontend", "program", "tools"]
OTHER = ["tests", "bench", "fuzz"]
# Folders that take the world from the game they run or show: no
# CurrentWorld() at all, and no implicit call beyond their ceiling (none
# unless CEILINGS names one).
EXPLICIT_ONLY = ["app", "frontend", "program", "ingame"]
# Folders on their way there: their count may only fall.
CEILINGS = {"ai": 0, "view": 0, "world": 301, "gameloop": 16, "transport": 571, "vehicles": 327, "economy": 38,
            "game": 46, "tools": 40}
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "catch", "static_cast", "const_cast",
            "reinterpret_cast", "dynamic_cast", "decltype", "alignof", "noexcept", "requires", "defined",
            "bool", "void", "int", "char", "float", "double", "auto"}
HEADER_RE = re.compile(r"(~?[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)*)\s*\(")
DEFAULT_RE = re.compile(r"[(,]\s*(?:const\s+)?World&\s+\w+\s*=\s*CurrentWorld\(\)")


def sources(root, folders):
    for folder in folders:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d not in ("generated", "corpus", "findings"))
            for name in sorted(filenames):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(dirpath, name)
                    yield folder, os.path.relpath(path, root)


def strip_comments(text):
    """Blanks comments and string and character literals, keeping line breaks."""
    return strip_source(text, preprocessor=False)


def header_name(line):
    """The function a definition or declaration line names, or None."""
    for m in HEADER_RE.finditer(line):
        name = m.group(1)
        last = name.split("::")[-1]
        if last in KEYWORDS or last.startswith("~") is False and last in ("operator",):
            continue
        return name
    return None


def enclosing_function(lines, index):
    """The name and header line of the function whose body holds lines[index]."""
    indent = len(lines[index]) - len(lines[index].lstrip())
    for j in range(index, -1, -1):
        line = lines[j]
        if not line.strip():
            continue
        own = len(line) - len(line.lstrip())
        if own == 0:
            if line.startswith("}") or line.startswith("#"):
                return None, None
            if re.match(r"(class|struct|namespace|enum|union)\b", line) and "(" not in line:
                # A member defined in a class body: the nearest header one
                # level in.
                for k in range(index, j, -1):
                    inner = lines[k]
                    if len(inner) - len(inner.lstrip()) == 4 and "(" in inner and not inner.strip().startswith(
                            ("return", "if", "for", "while", ":", "//")):
                        name = header_name(inner)
                        if name:
                            return name, k
                return None, None
            name = header_name(line)
            if name and j <= index:
                return name, j
            if j < index:
                continue
        elif own < indent and j < index and own == 0:
            return None, None
    return None, None


def parameters(lines, start):
    """The parameter list text of the function whose header starts at lines[start]."""
    text = " ".join(l.strip() for l in lines[start:start + 8])
    m = HEADER_RE.search(text)
    while m and m.group(1).split("::")[-1] in KEYWORDS:
        m = HEADER_RE.search(text, m.end())
    if not m:
        return ""
    depth, i = 1, m.end()
    begin = i
    while i < len(text) and depth:
        depth += {"(": 1, ")": -1}.get(text[i], 0)
        i += 1
    return text[begin:i - 1]


def split_args(text):
    args, depth, cur = [], 0, ""
    for c in text:
        if c in "(<[{":
            depth += 1
        elif c in ")>]}":
            depth -= 1
        if c == "," and depth == 0:
            args.append(cur.strip())
            cur = ""
        else:
            cur += c
    if cur.strip():
        args.append(cur.strip())
    return args


class Accessor:
    def __init__(self, name, path, line, params, default_index=None):
        self.name = name  # possibly qualified (SpecialEvents::Current)
        self.path = path
        self.line = line
        args = split_args(params) if params.strip() not in ("", "void") else []
        self.max_args = len(args)
        self.min_args = sum(1 for a in args if "=" not in a)
        self.default_index = default_index  # the world parameter's place, for `= CurrentWorld()`
        self.public = True


def takes_world(params):
    return re.search(r"\b(World|WorldMap|Game)\s*&", params) is not None


def file_local(lines, index):
    """Whether the definition at lines[index] is static or in an anonymous namespace."""
    if re.match(r"static\b", lines[index]):
        return True
    depth = 0
    for line in lines[:index]:
        if re.match(r"namespace\s*\{", line):
            depth += 1
        elif re.match(r"\}\s*//\s*namespace\s*$", line) and depth:
            depth -= 1
    return depth > 0


def find_accessors(root, texts):
    found = {}
    for (folder, path), (raw, lines) in texts.items():
        if folder not in PRODUCT:
            continue
        for i, line in enumerate(lines):
            if "CurrentWorld()" not in line:
                continue
            if path == os.path.join("world", "world.h") and re.search(r"inline World& CurrentWorld\(\)", line):
                continue
            if DEFAULT_RE.search(line):
                # A declaration with a defaulted world parameter.
                start = i
                while start > 0 and not HEADER_RE.search(lines[start]):
                    start -= 1
                while start > 0 and lines[start].startswith(" ") and not lines[start - 1].rstrip().endswith((";", "}", "{")):
                    start -= 1
                params = parameters(lines, start)
                name = header_name(" ".join(l.strip() for l in lines[start:i + 1]))
                index = next((k for k, a in enumerate(split_args(params)) if "CurrentWorld()" in a), None)
                if name:
                    found.setdefault(name, Accessor(name, path, i + 1, params, index))
                continue
            name, start = enclosing_function(lines, i)
            if not name:
                continue
            params = parameters(lines, start)
            if takes_world(params):
                continue
            found.setdefault(name, Accessor(name, path, start + 1, params))
    propagate(texts, found)
    return found


def call_is_implicit(acc, args):
    """Whether a call with these arguments leaves the world to the accessor."""
    if acc.default_index is not None:
        return len(args) <= acc.default_index
    return acc.min_args <= len(args) <= acc.max_args and not (
        args and re.search(r"[wW]orld|\bgame\b|[gG]ame\(\)", args[0]) and len(args) > acc.min_args)


def by_short_name(accessors):
    """The accessors grouped by their unqualified name, as calls spell them."""
    names = {}
    for acc in accessors:
        names.setdefault(acc.name.split("::")[-1], []).append(acc)
    return names


CALL = re.compile(r"(?<![\w])((?:\w+::)*)(~?\w+)\s*(?:<[\w:\s,*&<>]*>)?\s*\(")
_calls = {}


def calls_in(lines):
    """A file's lines as one text, the offset of each line in it and every
    call-shaped name in it (start, end, qualifier, name); found once per file,
    as each round of the propagation searches every file again."""
    key = id(lines)
    if key not in _calls or _calls[key][0] is not lines:
        text = "\n".join(lines)
        offsets = [0]
        for line in lines:
            offsets.append(offsets[-1] + len(line) + 1)
        found = []
        for m in CALL.finditer(text):
            place = (m.start(), m.end(), m.group(1), m.group(2))
            # "~Name(" calls Name unless the destructor itself is looked for.
            plain = (m.start(2) + 1, m.end(), "", m.group(2)[1:]) if m.group(2).startswith("~") else None
            found.append((place, plain))
        _calls[key] = (lines, text, offsets, found)
    return _calls[key][1:]


def implicit_calls(lines, names):
    """The implicit calls of `names` in one file: (line index, accessor) pairs."""
    joined, offsets, found = calls_in(lines)
    for place, plain in found:
        if place[3] not in names and plain:
            place = plain
        start, end, qual, short = place
        if short not in names:
            continue
        before = joined[max(0, start - 2):start]
        if before.endswith(".") or before.endswith("->"):
            continue
        candidates = [acc for acc in names[short] if (qual.rstrip(":") == acc.name.split("::")[0] if "::" in acc.name
                                                      else qual in ("", "::"))]
        if not candidates:
            continue
        line_no = bisect.bisect_right(offsets, start) - 1
        line = lines[line_no]
        if is_declaration(line[:end - offsets[line_no] + 1], short):
            continue
        depth, i = 1, end
        while i < len(joined) and depth:
            depth += {"(": 1, ")": -1}.get(joined[i], 0)
            i += 1
        args = split_args(joined[end:i - 1])
        acc = next((acc for acc in candidates if call_is_implicit(acc, args)), None)
        if acc:
            yield line_no, acc


def propagate(texts, found):
    """Spreads implicit reach to every function that calls an accessor without
    passing a world, until nothing changes. A helper private to its file
    spreads only within that file."""
    product = {key: value for key, value in texts.items() if key[0] in PRODUCT}
    fresh = dict(found)
    while fresh:
        for acc in fresh.values():
            if acc.default_index is None and acc.path.endswith(".cpp") and "::" not in acc.name:
                raw, lines = texts[(acc.path.split(os.sep)[0], acc.path)]
                acc.public = not file_local(raw.split("\n"), acc.line - 1)
        public = by_short_name(acc for acc in fresh.values() if acc.public)
        private = {}
        for acc in fresh.values():
            if not acc.public:
                private.setdefault(acc.path, []).append(acc)
        private = {path: by_short_name(accs) for path, accs in private.items()}
        fresh = {}
        for (folder, path), (raw, lines) in product.items():
            calls = list(implicit_calls(lines, public)) if public else []
            if path in private:
                calls += implicit_calls(lines, private[path])
            for line_no, acc in calls:
                name, start = enclosing_function(lines, line_no)
                if not name or start == line_no:
                    continue
                if name in found or name.split("::")[-1] in KEYWORDS:
                    continue
                params = parameters(lines, start)
                if takes_world(params):
                    continue
                found[name] = fresh[name] = Accessor(name, path, start + 1, params)


def is_declaration(line, short):
    """A definition or declaration of the function rather than a call."""
    m = re.match(r"^\s*(?:template\s*<[^>]*>\s*)?(?:static\s+|inline\s+|constexpr\s+|friend\s+|virtual\s+|extern\s+)*"
                 r"[\w:<>,\s\*&]*?[\w>\*&]\s+[\*&]*(?:\w+::)*" + re.escape(short) + r"\s*\(", line)
    return m is not None and not re.match(r"^\s*(return|else|case|co_return)\b", line)


def count_calls(texts, accessors):
    counts = {}
    sites = {}
    names = by_short_name([a for a in accessors.values() if a.public]
                          + [Accessor("CurrentWorld", os.path.join("world", "world.h"), 0, "")])
    shorts = {name.split("::")[-1] for name in accessors}
    for (folder, path), (raw, lines) in texts.items():
        for line_no, acc in implicit_calls(lines, names):
            if acc.name == "CurrentWorld":
                if (path, line_no + 1) in accessor_lines(accessors) or DEFAULT_RE.search(lines[line_no]):
                    continue
                name, start = enclosing_function(lines, line_no)
                if name and name.split("::")[-1] in shorts:
                    continue
            counts.setdefault(folder, {}).setdefault(acc.name, 0)
            counts[folder][acc.name] += 1
            sites.setdefault(folder, []).append("%s:%d %s" % (path, line_no + 1, acc.name))
    return counts, sites


_lines_cache = None


def accessor_lines(accessors):
    global _lines_cache
    if _lines_cache is None:
        _lines_cache = {(a.path, a.line) for a in accessors.values()}
    return _lines_cache


def scan(root):
    texts = {}
    for folder, path in sources(root, PRODUCT + OTHER):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            raw = f.read()
        texts[(folder, path)] = (raw, strip_comments(raw).split("\n"))
    global _lines_cache
    _lines_cache = None
    accessors = find_accessors(root, texts)
    counts, sites = count_calls(texts, accessors)
    return texts, accessors, counts, sites


def violations(texts, counts, sites):
    """The check's findings, one line each."""
    found = []
    for folder in EXPLICIT_ONLY:
        folder_sites = list(sites.get(folder, []))
        named = []
        for (f, path), (raw, lines) in sorted(texts.items()):
            if f == folder:
                named += ["%s:%d CurrentWorld" % (path, i + 1) for i, line in enumerate(lines)
                          if "CurrentWorld()" in line]
        if named or len(folder_sites) > CEILINGS.get(folder, 0):
            found.append("%s/ reaches the world implicitly %d times:" % (folder, len(folder_sites) + len(named)))
            found += ["  " + site for site in folder_sites + named]
    for folder, ceiling in CEILINGS.items():
        if folder in EXPLICIT_ONLY:
            continue
        n = sum(counts.get(folder, {}).values())
        if n > ceiling:
            found.append("%s/ reaches the world implicitly %d times, more than its %d:" % (folder, n, ceiling))
            found += ["  " + site for site in sites.get(folder, [])]
    for (folder, path), (raw, lines) in sorted(texts.items()):
        if folder in PRODUCT and any("DefaultWorld" in line for line in lines):
            found.append("%s: a process-wide default world" % path)
    return found


def planted_violation_caught():
    """Whether the check finds the implicit calls planted in a scratch tree:
    one straight to an accessor, one to a public function two calls above
    CurrentWorld(); the calls that pass a world are left alone."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "world"))
        os.makedirs(os.path.join(root, EXPLICIT_ONLY[0]))
        with open(os.path.join(root, "world", "world.h"), "w") as f:
            f.write("inline WorldMap& GetWorldMap() {\n    return CurrentWorld().Map();\n}\n")
        with open(os.path.join(root, "world", "size.cpp"), "w") as f:
            f.write("uint32_t MapWidth() {\n    return GetWorldMap().Width();\n}\n\n"
                    "uint32_t MapWidth(World& world) {\n    return world.Map().Width();\n}\n")
        with open(os.path.join(root, EXPLICIT_ONLY[0], "planted.cpp"), "w") as f:
            f.write("void Planted(World& world) {\n    GetWorldMap().Clear();\n    MapWidth(world);\n"
                    "    Resize(MapWidth());\n}\n")
        texts, accessors, counts, sites = scan(root)
        return violations(texts, counts, sites) == [
            "%s/ reaches the world implicitly 2 times:" % EXPLICIT_ONLY[0],
            "  %s:2 GetWorldMap" % os.path.join(EXPLICIT_ONLY[0], "planted.cpp"),
            "  %s:4 MapWidth" % os.path.join(EXPLICIT_ONLY[0], "planted.cpp")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--sites", metavar="FOLDER", help="lists the call sites in FOLDER")
    options = parser.parse_args()
    root = os.path.abspath(options.root)

    texts, accessors, counts, sites = scan(root)

    if options.sites:
        for site in sites.get(options.sites, []):
            print(site)
        return 0

    if options.check:
        if not planted_violation_caught():
            print("the check does not catch an implicit call planted in a scratch tree")
            return 1
        found = violations(texts, counts, sites)
        for line in found:
            print(line)
        return 1 if found else 0

    print("Implicit accessors (%d):" % len(accessors))
    for acc in sorted(accessors.values(), key=lambda a: (a.path, a.line)):
        kind = "default world argument" if acc.default_index is not None else (
            "public" if acc.public else "file-local")
        print("  %s:%d %s (%s)" % (acc.path, acc.line, acc.name, kind))
    print()
    print("Implicit call sites per folder:")
    total = product = 0
    for folder in PRODUCT + OTHER:
        n = sum(counts.get(folder, {}).values())
        if not n:
            continue
        total += n
        product += n if folder in PRODUCT else 0
        print("  %-10s %5d" % (folder, n))
    print("  %-10s %5d" % ("product", product))
    print("  %-10s %5d" % ("all", total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
