#!/usr/bin/env python3
"""Every unit of the product's folders is compiled with warnings as errors in the product's
targets (a test that compiles a product unit into itself again may do so without).

   product_werror.py SOURCE_ROOT COMPILE_COMMANDS_JSON
Lists each unit compiled without -Werror and fails when there is one, or when a product folder
has no unit in the build at all (a check over nothing passes nothing)."""
import json
import os
import shlex
import sys

PRODUCT_FOLDERS = ("platform", "qovdll", "vouchterm", "desktop")


def arguments(entry):
    if "arguments" in entry:
        return entry["arguments"]
    return shlex.split(entry["command"])


def main():
    root = os.path.realpath(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        entries = json.load(f)
    seen = {folder: 0 for folder in PRODUCT_FOLDERS}
    strict = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry.get("directory", ""), entry["file"]))
        rel = os.path.relpath(path, root)
        folder = rel.split(os.sep, 1)[0]
        if folder not in seen:
            continue
        seen[folder] += 1
        args = arguments(entry)
        strict[rel] = strict.get(rel, False) or ("-Werror" in args and "-Wno-error" not in args)
    lax = [rel for rel, ok in strict.items() if not ok]
    for folder, count in seen.items():
        if count == 0:
            lax.append(f"{folder}/ (no unit in the build)")
    if lax:
        print("compiled without warnings as errors:")
        for rel in sorted(lax):
            print("  " + rel)
        return 1
    print(f"warnings are errors in all {len(strict)} product units")
    return 0


if __name__ == "__main__":
    sys.exit(main())
