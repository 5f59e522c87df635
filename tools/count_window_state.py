#!/usr/bin/env python3
"""Counts the process-wide variables of the screens' folders.

A window's state belongs to its window object, made when the screen opens
and gone when it closes; the state the in-game screens share belongs to
their InGameScreensState, made when they are entered and gone when they
are left. This lists what still lives for the whole process in ingame/,
frontend/, ui/ and app/, and what the shell's screens keep for their whole
run:

  module variables   mutable variables at namespace scope (anonymous
                     namespace, static or global) and static data members
  local singletons   mutable `static` variables inside a function body
  kept classes       the classes a file keeps in a stack's store of the
                     shell's run (ScreenStack::Kept<T>, FindKept<T>; not
                     counted in ui/, which defines the store)

Constants (const, constexpr) do not count, nor a static data member that is
declared in a class but defined elsewhere (it counts once, where defined).

  count_window_state.py             every variable found, then the counts per folder
  count_window_state.py --check     fails when a folder counts more than its
                                    ceiling, or when a listed variable is gone
                                    (take its line out, so that the ceiling
                                    falls); it first proves on a planted tree
                                    that it finds each kind
  count_window_state.py --root DIR  counts the tree at DIR
"""

import argparse
import os
import re
import sys
import tempfile

from source_text import strip_source

FOLDERS = ["ingame", "frontend", "ui", "app"]
# What is left, each with why it is no window's state. A folder's ceilings
# are its counts here: they may only fall.
LEFT = [
    ("ingame/map_drag_tools.cpp", "local", "planner",
     "the drag tools' planner holds nothing: it answers from the shown world"),
    ("ui/handler_registry.cpp", "local", "registry",
     "the handlers' table is code, filled once at start-up and only read"),
    ("ui/shell_screens.cpp", "module", "tBoundScreens",
     "which set of screens this thread bound, as the current world is bound"),
    ("ui/skins.cpp", "local", "skins",
     "the skin mounted in the process's file system, which is process-wide"),
    ("app/game_shell.cpp", "module", "runningShell",
     "the shell that runs, for the display switches of the options screens"),
    ("app/game_status.cpp", "local", "keep", "the player's settings file: read at start, written at the end"),
    ("app/game_status.cpp", "local", "notice", "the player's settings file: read at start, written at the end"),
    ("app/game_status.cpp", "local", "settings", "the player's settings file: read at start, written at the end"),
    ("app/highscores.cpp", "local", "table", "the player's high scores, kept in the settings file"),
    ("app/in_game_hooks.cpp", "local", "hooks", "the program's wiring of the game screen, installed at start"),
    ("app/shell_hooks.cpp", "local", "hooks", "the program's wiring of the shell, installed at start"),
    ("app/shell_hooks.cpp", "module", "quitRequested", "the program's request to end, read by its loop"),
    ("app/save_files.cpp", "local", "names", "the reserved save names, read once from the texts"),
    ("app/save_files.cpp", "local", "folder", "the dated folder of the program's saves"),
    ("app/ui_demo.cpp", "module", "quit", "the demonstration program's end, set by its plain handlers"),
]
# The classes kept in a stack's store for the shell's run, by why each lives
# that long: "file:class".
KEPT_LEFT = {
    "the program's wiring, installed into the shell's screens at start": [
        "ingame/idle_screen.cpp:IdleScreenHooks", "ingame/mission_dialogs.cpp:MissionDialogHooks",
        "ingame/construction_dialogs.cpp:ConstructionToolHooks", "ingame/in_game_windows.cpp:InGameWindowFactories",
        "frontend/front_end.cpp:FrontEndScreenFactories"],
    "the player's choices for the program's run, which the screens show again at their next opening": [
        "ingame/control_bar.cpp:DisplayToggles", "frontend/random_map.cpp:RandomMapChoices",
        "frontend/endless_game.cpp:EndlessChoices", "frontend/campaign.cpp:CampaignChoices",
        "frontend/developer_menu.cpp:DeveloperSaveChoice"],
    "whether a mission's rules were read over the process-wide database, until a start puts it back": [
        "frontend/campaign.cpp:MissionDatabase"],
    "the progress screen's frame drawer, which the shell installs at start; the text set as the screen "
    "opens is emptied as it closes": [
        "app/progress_screen.cpp:ProgressState"],
    "the message box's text and callback, which callers set before the box opens, and its answer, which "
    "the callback reads once the box has closed; the text and callback go with the answer": [
        "app/message_box.cpp:MessageBoxState"],
}
LEFT += [(item.split(":")[0], "kept", item.split(":")[1], reason) for reason, items in KEPT_LEFT.items() for item in items]
KINDS = ("module", "local", "kept")
CEILINGS = {folder: {kind: sum(1 for path, k, _, _ in LEFT if path.startswith(folder + "/") and k == kind)
                     for kind in KINDS} for folder in FOLDERS}
# A class kept in a stack's store: Kept<T> or FindKept<T>.
KEPT_RE = re.compile(r"\b(?:Kept|FindKept)\s*<\s*([A-Za-z_][\w:]*)\s*>")
TYPE_KEYWORDS = ("class", "struct", "union", "enum")
SKIP_STARTS = ("using", "typedef", "template", "namespace", "friend", "static_assert", "return", "extern template")
IDENT_RE = re.compile(r"[A-Za-z_]\w*")


def words(statement):
    return IDENT_RE.findall(statement)


def is_constant(statement):
    head = statement.split("=", 1)[0]
    tokens = words(head)
    if "constexpr" in tokens or "constinit" in tokens and "const" in tokens:
        return True
    # A leading const (after static/inline) makes a constant object; a
    # `const T*` is a mutable pointer only in theory here, the code never
    # points such a name elsewhere.
    for token in tokens:
        if token in ("static", "inline", "thread_local", "extern", "mutable"):
            continue
        return token == "const"
    return False


def declared_name(statement, local=False):
    """The variable a declaration statement makes, or None for anything
    else (a function declaration, a type, a using)."""
    text = " ".join(statement.split())
    if not text:
        return None
    first = words(text[:40])
    if not first or first[0] in SKIP_STARTS or first[0] in TYPE_KEYWORDS and "=" not in text:
        # A forward declaration of a type.
        return None
    if first[0] in ("operator",):
        return None
    head = text.split("=", 1)[0]
    # A brace initialiser's contents were kept as `{...}`.
    head = head.split("{", 1)[0]
    if "(" in head:
        # `T name(args)`: a variable inside a function (no function is
        # declared static there), a function declaration outside.
        if not local:
            return None
        head = head.split("(", 1)[0]
    names = IDENT_RE.findall(head.replace("::", " :: "))
    if len(names) < 2:
        return None
    name = re.findall(r"([A-Za-z_]\w*)\s*(?:\[[^\]]*\])*\s*$", head.strip())
    return name[0] if name else None


class Scanner:
    """Walks a stripped file, keeping a stack of scopes, and collects the
    mutable statics: ('module', line, name) or ('local', line, name)."""

    def __init__(self, text):
        self.text = text
        self.found = []

    def line_of(self, pos):
        return self.text.count("\n", 0, pos) + 1

    def matching(self, pos):
        depth = 0
        for j in range(pos, len(self.text)):
            if self.text[j] == "{":
                depth += 1
            elif self.text[j] == "}":
                depth -= 1
                if depth == 0:
                    return j
        return len(self.text) - 1

    def scan(self, start, end, scope):
        """scope: 'namespace', 'class' or 'function'."""
        statement_start = start
        i = start
        while i < end:
            c = self.text[i]
            if c == ";":
                self.statement(statement_start, i, scope)
                statement_start = i + 1
            elif c == "}":
                statement_start = i + 1
            elif c == "{":
                before = " ".join(self.text[statement_start:i].split())
                close = self.matching(i)
                kind = self.brace_kind(before, scope)
                if kind == "initializer":
                    i = close + 1
                    continue
                if kind == "function" and scope != "function":
                    self.scan(i + 1, close, "function")
                elif kind in ("namespace", "class"):
                    self.scan(i + 1, close, kind)
                elif kind == "block":
                    self.scan(i + 1, close, scope)
                i = close + 1
                statement_start = i
                # `struct X {...} name;` is a declaration: keep its start.
                if kind == "class" and scope != "function":
                    rest = self.text[i:self.text.find(";", i) + 1 if self.text.find(";", i) >= 0 else i]
                    if words(rest):
                        statement_start = i
                continue
            elif c == ":" and scope == "class" and re.search(r"\b(public|private|protected)\s*$",
                                                              self.text[statement_start:i]):
                statement_start = i + 1
            i += 1

    def brace_kind(self, before, scope):
        tokens = words(before)
        if before.startswith("namespace") or before.startswith("extern"):
            return "namespace"
        if tokens and (tokens[0] in TYPE_KEYWORDS or tokens[:2] in (["template", "class"], ["template", "struct"])
                       or (tokens[0] == "template" and any(t in TYPE_KEYWORDS for t in tokens)
                           and "(" not in before)):
            return "class"
        if before.endswith("=") or before.endswith("return") or before.endswith(",") or before.endswith("(") \
                or not before:
            return "initializer" if before else "block"
        if before.endswith(")") or re.search(r"\)\s*(const|noexcept|override|final|mutable|->\s*[\w:<>*& ]+)\s*$",
                                             before) or re.search(r"\b(try|else|do)$", before):
            return "function" if scope != "function" else "block"
        if scope == "function":
            return "block"
        if re.search(r"[\w>\]]$", before):
            # `T name{...}` or `T name[] {...}`: a brace initialiser.
            return "initializer"
        return "block"

    def statement(self, start, end, scope):
        text = " ".join(self.text[start:end].split())
        if not text:
            return
        tokens = words(text)
        if scope == "function":
            if not tokens or tokens[0] not in ("static", "thread_local"):
                return
            if is_constant(text):
                return
            name = declared_name(text, local=True)
            if name:
                self.found.append(("local", self.line_of(start + len(self.text[start:end]) - len(
                    self.text[start:end].lstrip())), name))
            return
        if scope == "class":
            return  # counted where the member is defined
        if is_constant(text) or (tokens and tokens[0] == "extern"):
            return
        name = declared_name(text)
        if name:
            offset = len(self.text[start:end]) - len(self.text[start:end].lstrip())
            self.found.append(("module", self.line_of(start + offset), name))


def scan_file(path, kept=True):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_source(f.read())
    scanner = Scanner(text)
    scanner.scan(0, len(text), "namespace")
    if kept:
        # Each class once per file, where it is first kept.
        seen = set()
        for match in KEPT_RE.finditer(text):
            if match.group(1) not in seen:
                seen.add(match.group(1))
                scanner.found.append(("kept", scanner.line_of(match.start()), match.group(1)))
    return scanner.found


def scan(root):
    rows = []
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(dirpath, name)
                    for kind, line, var in scan_file(path, kept=folder != "ui"):
                        rows.append((folder, os.path.relpath(path, root), line, kind, var))
    return rows


def counts(rows):
    result = {folder: {kind: 0 for kind in KINDS} for folder in FOLDERS}
    for folder, _, _, kind, _ in rows:
        result[folder][kind] += 1
    return result


def planted_state_caught():
    """Whether the scan finds one planted variable of each kind, and none of
    the constants and members planted beside them."""
    source = (
        "namespace {\n"
        "int planted = 0;\n"
        "constexpr int kLimit = 3;\n"
        "const char* const kName = \"x\";\n"
        "struct Row { int a; static int b; };\n"
        "std::vector<int> list{1, 2};\n"
        "}\n"
        "int Row::b = 1;\n"
        "void F(int x) {\n"
        "    static int calls;\n"
        "    static std::string made(\"x\");\n"
        "    static constexpr int kStep = 2;\n"
        "    if (x) { static std::string seen = \"}\"; }\n"
        "}\n"
        "class Window {\n"
        "    void G() { static int inner = 0; }\n"
        "};\n"
        "int& H() { return ScreenStack::InGame().Kept<Planted>().value; }\n"
        "// Kept<Commented>() is no use of the store.\n")
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, FOLDERS[0]))
        with open(os.path.join(root, FOLDERS[0], "planted.cpp"), "w") as f:
            f.write(source)
        found = sorted((kind, var) for _, _, _, kind, var in scan(root))
    expected = sorted([("module", "planted"), ("module", "list"), ("module", "b"), ("local", "calls"), ("local", "made"),
                       ("local", "seen"), ("local", "inner"), ("kept", "Planted")])
    if found != expected:
        print("planted tree: found", found, "expected", expected)
    return found == expected


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    rows = scan(args.root)
    totals = counts(rows)
    if args.check:
        if not planted_state_caught():
            print("the check does not find the variables planted in a scratch tree")
            return 1
        failed = False
        for folder in FOLDERS:
            for kind in KINDS:
                if totals[folder][kind] > CEILINGS[folder][kind]:
                    failed = True
                    print(f"{folder}/: {totals[folder][kind]} {kind} items, more than the ceiling "
                          f"{CEILINGS[folder][kind]}; keep a window's state in its window object, the in-game "
                          f"screens' in their InGameScreensState:")
                    listed = {(path, var) for path, k, var, _ in LEFT if k == kind}
                    for row in rows:
                        if row[0] == folder and row[3] == kind and (row[1], row[4]) not in listed:
                            print(f"  {row[1]}:{row[2]} {row[4]}")
        found = {(row[1], row[3], row[4]) for row in rows}
        for path, kind, var, _ in LEFT:
            if (path, kind, var) not in found:
                failed = True
                print(f"{path}: the {kind} item {var} is gone; take its line out of LEFT")
        if not failed:
            print(" ".join(f"{folder}: {totals[folder]['module']} module, {totals[folder]['local']} local, "
                           f"{totals[folder]['kept']} kept;" for folder in FOLDERS))
        return 1 if failed else 0
    for folder, path, line, kind, var in rows:
        print(f"{path}:{line}: {kind} {var}")
    for folder in FOLDERS:
        print(f"{folder}/: {totals[folder]['module']} module variables, {totals[folder]['local']} local singletons, "
              f"{totals[folder]['kept']} kept classes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
