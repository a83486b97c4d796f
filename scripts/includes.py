#!/usr/bin/env python3
"""Prints every include of sources/ that runs up the engine's floors, grouped by folder pair.

A file includes only its own floor and those below; a higher module is reached through a callback
it registers. The floors, from the bottom:

    core, driver (with its platform folders driver/linux, driver/windows, driver/opengl, driver/d3d9)
    math < file < script < screen < bitmap < blockcodec < render < eng3d < world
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
    ("bitmap",),
    ("blockcodec",),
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
    (r"file/vk_filescriptwrap\.h$", r"script/vk_pimscript\.h$",
     "a module's script operations bind themselves to the virtual machine"),
    # Calls the modules' own descriptions make from a lower module to a higher one.
    (r"core/vk_sys\.cpp$", r"(file/vk_(field|file|stream)|network/vk_network|sound/vk_sound)\.h$",
     "the sys module's option store is a property set, its log switch deletes the log file, its purge "
     "empties the transfers, streams and sound cache"),
    (r"core/vk_cachedmem\.cpp$", r"file/vk_file\.h$", "a cached memory block lives in a temporary file"),
    (r"core/vk_stringarray\.cpp$", r"file/vk_file(chunck)?\.h$", "a string array loads and saves as a file or chunk"),
    (r"core/vk_lowmemgraph\.cpp$", r"screen/vk_screen\.h$", "the heap graph is drawn on the screen"),
    (r"driver/vk_driver\.(cpp|h)$", r"script/vk_(pim|plugin|plugintable)\.h$",
     "the driver's start builds the plugin libraries' table on the named-callback registry, its stop unloads them"),
    (r"driver/vk_(mouse|inputscript)\.cpp$", r"(bitmap/vk_bitmap|screen/vk_screen)\.h$",
     "the mouse draws the program's cursor bitmap on the screen"),
    (r"driver/(vk_driver_voices|linux/vk_driver_linuxsound|windows/vk_driver_windowssound)\.cpp$",
     r"sound/vk_sound\.h$", "the driver's voices play the sound module's sounds"),
    (r"driver/(vk_drivergl\.h|vk_driverd3d9\.h|opengl/.*|d3d9/.*)$",
     r"(eng3d/vk_eng3d|bitmap/vk_bitmap|file/vk_field|math/vk_math)\.h$",
     "the hardware back ends are the 3D engine's render hooks: its materials' pictures, its scenes, the "
     "texture options"),
    (r"file/vk_crunch\.cpp$", r"bitmap/vk_bitmap\.h$",
     "the crunch's 24-bit video frames decode through the bitmap's texture codes"),
    (r"screen/vk_screen(blit|fade)\.cpp$", r"bitmap/vk_bitmap\.h$", "the screen's blits and fades draw bitmaps"),
    (r"bitmap/vk_(animatedsprite|bitmapdecoders)\.cpp$", r"blockcodec/vk_crunch_blocksb?\.h$",
     "a crunched picture is decoded by the block decoders"),
    (r"bitmap/vk_bitmaploadext\.cpp$", r"eng3d/vk_(eng3d|material3dtxc)\.h$",
     "a bitmap from a texture-cache file is read through the 3D material module"),
    (r"bitmap/vk_font\.cpp$", r"render/vk_render\.h$", "a 3D font draws its glyphs through the renderer"),
    (r"ui/vk_winbox(event|progress|system|theme)\.cpp$", r"shell/vk_morvelan\.h$",
     "the toolkit's console runs the shell's terminal; its system menu and dialog the shell's options and "
     "name; its skin archive lies in the shell's executable directory"),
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
