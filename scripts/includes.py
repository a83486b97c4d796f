#!/usr/bin/env python3
"""Prints every include of sources/ that runs up the engine's floors, grouped by folder pair.

A file includes only its own floor and those below; a higher module is reached through a callback
it registers. The floors, from the bottom:

    core, driver (with its platform folders driver/linux, driver/windows, driver/opengl, driver/d3d9)
    math < file < script < screen < blockcodec < bitmap < render < eng3d < world
    < sound, network < ui < shell < game

The platform folders of the driver include only the driver's own headers, the core's and the
system's (the Direct3D 9 back end also the Windows layer's): anything else they include is listed
as well.

The few includes the README names as kept exceptions are marked "kept" with their reason; every
other line is one to look at before a review. It is a tool to see, not a gate.

    scripts/includes.py [--counts] [--all] [sources folder]

--counts prints only the number of upward includes per folder pair; --all lists the kept ones
too (by default they are counted in the summary only).
"""
import os
import re
import sys

FLOORS = [
    ("core", "driver"),
    ("math",),
    ("file",),
    ("script",),
    ("screen",),
    ("blockcodec",),
    ("bitmap",),
    ("render",),
    ("eng3d",),
    ("world",),
    ("sound", "network"),
    ("ui",),
    ("shell",),
    ("game",),
]
FLOOR = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
PLATFORM = ("driver/linux", "driver/windows", "driver/opengl", "driver/d3d9")
# The Direct3D 9 back end runs on the Windows platform layer only.
BESIDE = {("driver/d3d9", "windows")}

# Kept exceptions (the README's list): (including file pattern, included header pattern, reason).
# A pattern "binds" stands for the files that define a module's import callback.
KEPT = [
    (r"[^/]+/vk_[a-z0-9]*script\.(cpp|h)$", r"script/vk_pim(script|imports)\.h$",
     "a module's script operations bind themselves to the virtual machine"),
    ("binds", r"script/vk_pim(script|imports)\.h$",
     "a module's script operations bind themselves to the virtual machine"),
]
BINDS = re.compile(r"^int vk_[a-z0-9]+_importcb\(\)", re.M)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+(?:/[a-z0-9_]+)*)/([^"/]+)"')


def folder_of(path):
    """The floor folder and the shown folder (platform folders apart) of a path under sources/."""
    parts = path.split("/")
    shown = "/".join(parts[:2]) if "/".join(parts[:2]) in PLATFORM else parts[0]
    return parts[0], shown


def kept(root, source, header):
    for source_pattern, header_pattern, reason in KEPT:
        if not re.search(header_pattern, header):
            continue
        if source_pattern == "binds":
            with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
                if BINDS.search(text.read()):
                    return reason
        elif re.search(source_pattern, source):
            return reason
    return None


def scan(root):
    """Every upward include as (shown folder, included folder, file, line number, header)."""
    found = []
    for directory, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            floor_folder, shown = folder_of(relative)
            if floor_folder not in FLOOR:
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1) + "/" + match.group(2)
                    target = match.group(1).split("/")[0]
                    if target not in FLOOR:
                        continue
                    upward = FLOOR[target] > FLOOR[floor_folder]
                    if shown in PLATFORM and target not in ("driver", "core"):
                        upward = True
                    if shown in PLATFORM and header.startswith("driver/") and not (
                            header.count("/") == 1 or header.startswith(shown + "/")
                            or (shown, header.split("/")[1]) in BESIDE):
                        upward = True  # one platform folder reaching into another
                    if upward:
                        found.append((shown, match.group(1), relative, number, header))
    return found


def main(argv):
    counts_only = "--counts" in argv
    show_kept = "--all" in argv
    rest = [a for a in argv if not a.startswith("--")]
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sources")
    groups = {}
    for shown, target, relative, number, header in scan(root):
        groups.setdefault((shown, target), []).append((relative, number, header))
    total = open_total = 0
    for (shown, target), lines in sorted(groups.items()):
        reasons = [kept(root, relative, header) for relative, _, header in lines]
        open_count = sum(1 for r in reasons if r is None)
        total += len(lines)
        open_total += open_count
        kept_count = len(lines) - open_count
        print(f"{shown} -> {target}: {len(lines)}" + (f" ({kept_count} kept)" if kept_count else ""))
        if counts_only:
            continue
        for (relative, number, header), reason in zip(lines, reasons):
            if reason is None:
                print(f"    {relative}:{number}: {header}")
            elif show_kept:
                print(f"    {relative}:{number}: {header}  [kept: {reason}]")
    print(f"{total} upward includes, {total - open_total} of them kept exceptions")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
