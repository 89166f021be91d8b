#!/usr/bin/env python3
"""The OpenGL core entry points by version, read from the Khronos core-profile header
(GL/glcorearb.h, Debian's libgl-dev), for the macOS link and the checks:

    gl-core.py list <glcorearb.h>               name<TAB>version, every core function
    gl-core.py tbd <glcorearb.h> <framework dir> [extra symbol ...]
        writes <framework dir>/OpenGL.tbd: a text stub of macOS's OpenGL.framework that
        exports the 1.0-4.1 core functions (what a Mac's 4.1 core context offers) and
        the extra symbols given (CGL calls of the platform layer). Linked against it,
        a GL call above 4.1 or a misspelt one is an undefined symbol: a link error.
"""
import re
import sys

INSTALL_NAME = "/System/Library/Frameworks/OpenGL.framework/Versions/A/OpenGL"
MAX_VERSION = (4, 1)


def core_functions(header):
    """(name, (major, minor)) of every function in a GL_VERSION_x_y block, in order."""
    version = None
    found = []
    for line in open(header, encoding="utf-8"):
        block = re.match(r"#ifndef GL_VERSION_(\d+)_(\d+)\b", line)
        if block:
            version = (int(block.group(1)), int(block.group(2)))
            continue
        if re.match(r"#endif /\* GL_VERSION_", line):
            version = None
            continue
        function = re.match(r"GLAPI\b.*\bAPIENTRY\s+(gl\w+)\s*\(", line)
        if function and version:
            found.append((function.group(1), version))
    if not found or found[0][1] != (1, 0):
        sys.exit(f"gl-core: no GL_VERSION_1_0 functions found in {header}")
    return found


def write_tbd(header, folder, extra):
    names = sorted({name for name, version in core_functions(header) if version <= MAX_VERSION} | set(extra))
    symbols = ",\n".join(f"                       _{name}" for name in names).lstrip()
    targets = "[ x86_64-macos, arm64-macos ]"
    text = f"""--- !tapi-tbd
tbd-version:     4
targets:         {targets}
install-name:    '{INSTALL_NAME}'
current-version: 1
compatibility-version: 1
exports:
  - targets:         {targets}
    symbols:         [ {symbols} ]
...
"""
    with open(f"{folder}/OpenGL.tbd", "w", encoding="utf-8") as out:
        out.write(text)
    print(f"gl-core: {folder}/OpenGL.tbd, {len(names)} symbols")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "list":
        for name, (major, minor) in core_functions(sys.argv[2]):
            print(f"{name}\t{major}.{minor}")
    elif len(sys.argv) >= 4 and sys.argv[1] == "tbd":
        write_tbd(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
