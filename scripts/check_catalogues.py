#!/usr/bin/env python3
"""Checks the interface catalogues of every language against the English one.

Usage: scripts/check_catalogues.py [LANG ...]   (default: every folder of resources/i18n but en)

A catalogue must have the same files and exactly the same keys as English, a text for every key that
has one in English, the same {name} and %N placeholders, the trailing "..." or "…" of an English text
that marks an ongoing action, and be UTF-8 JSON without a byte-order mark, indented by two spaces.
Exits with 1 and one line per fault when anything is wrong.
"""
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent / "resources" / "i18n"
PLACEHOLDER = re.compile(r"\{[A-Za-z_][A-Za-z0-9_]*\}|%\d")


def flatten(node, prefix=""):
    texts = {}
    for key, value in node.items():
        path = f"{prefix}.{key}" if prefix else key
        if isinstance(value, dict):
            texts.update(flatten(value, path))
        else:
            texts[path] = value
    return texts


def load(path, faults):
    raw = path.read_bytes()
    if raw.startswith(b"\xef\xbb\xbf"):
        faults.append(f"{path}: starts with a byte-order mark")
    try:
        text = raw.decode("utf-8")
        data = json.loads(text)
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        faults.append(f"{path}: not valid UTF-8 JSON ({error})")
        return None
    if any(re.match(r"^(  )* [^ ]", line) for line in text.splitlines()):
        faults.append(f"{path}: not indented by two spaces")
    return data


def ending(text):
    return "…" if text.endswith("…") else "..." if text.endswith("...") else ""


def check_texts(where, english, translated, faults):
    for key in sorted(english.keys() - translated.keys()):
        faults.append(f"{where}: missing {key}")
    for key in sorted(translated.keys() - english.keys()):
        faults.append(f"{where}: extra {key}")
    for key in sorted(english.keys() & translated.keys()):
        source, text = english[key], translated[key]
        if not isinstance(text, str):
            faults.append(f"{where}: {key} is not a text")
            continue
        if source and not text.strip():
            faults.append(f"{where}: {key} is empty")
        if text in (key, key.rsplit(".", 1)[-1]):
            faults.append(f"{where}: {key} shows its key")
        if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
            faults.append(f"{where}: {key} has other placeholders than {source!r}")
        if ending(source) and ending(text) != ending(source):
            faults.append(f"{where}: {key} should end with {ending(source)!r}")


def check_language(lang, faults):
    folder = ROOT / lang
    english_files = {p.name for p in (ROOT / "en").glob("*.json")}
    files = {p.name for p in folder.glob("*.json")}
    for name in sorted(english_files - files):
        faults.append(f"{lang}: missing file {name}")
    for name in sorted(files - english_files):
        faults.append(f"{lang}: extra file {name}")
    for name in sorted(english_files & files):
        english = load(ROOT / "en" / name, faults)
        translated = load(folder / name, faults)
        if english is not None and translated is not None:
            check_texts(f"{lang}/{name}", flatten(english), flatten(translated), faults)


def main(args):
    languages = args or sorted(p.name for p in ROOT.iterdir() if p.is_dir() and p.name != "en")
    faults = []
    for lang in languages:
        if not (ROOT / lang).is_dir():
            faults.append(f"{lang}: no folder {ROOT / lang}")
            continue
        check_language(lang, faults)
    for fault in faults:
        print(fault)
    print(f"{len(languages)} language(s) checked, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
