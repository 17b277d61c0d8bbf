#!/usr/bin/env python3
"""Prints every include in src/ that points up the layers: a folder may include only folders listed
before it (ARCHITECTURE.md's layout), its own ui/ part may also include the core part of the folders
before it, and no file outside a ui/ folder may include a widget header. The editor's main() sits on top of
everything and links the widgets. Exits 1 when it prints."""
import os
import re
import sys

ORDER = ["common", "kit", "storage", "state", "editor", "formats", "analysis", "projects", "sync", "ai",
         "app", "shell"]
WIDGET = re.compile(r"#include <(QtWidgets/|Q(Widget|Dialog|Label|Menu|Action|Application|AbstractButton|"
                    r"ToolButton|PushButton|LineEdit|TextEdit|ScrollArea|Layout|HBoxLayout|VBoxLayout|Frame)\b)")
INCLUDE = re.compile(r'#include "([^"]+)"')


def layer(path):
    top = path.split("/")[0]
    return ORDER.index(top) if top in ORDER else None


def main(root):
    faults = []
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, os.path.join(root, "src"))
            own = layer(rel)
            in_ui = "/ui/" in rel or rel == "shell/main.cpp"
            with open(full, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line.strip())
                    if m:
                        target = layer(m.group(1))
                        if own is None or target is None:
                            continue
                        if target > own or (not in_ui and "/ui/" in m.group(1)):
                            faults.append(f"src/{rel}:{number}: {m.group(1)}")
                    elif not in_ui and WIDGET.match(line.strip()):
                        faults.append(f"src/{rel}:{number}: widget header outside ui/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
