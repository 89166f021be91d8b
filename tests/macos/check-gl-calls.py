#!/usr/bin/env python3
"""Checks that the plugin's code calls no GL function above OpenGL 4.1 core without a
run-time check, so that a Mac host's 4.1 core context never meets a missing function
(and the same holds for every other platform):
    check-gl-calls.py <source root> <GL/glcorearb.h>
Every call `glName(` in ffgl/, fx/, effects/, host/ and platform/ (comments left out) of a
function (GLX's aside) that is not in a GL_VERSION_1_0 ... GL_VERSION_4_1 block of the Khronos core
header (a 4.2+ function, an extension's or a compatibility-only one) must follow a test
of its pointer in the same function: `!glName` or `glName &&`, `glName ||`, `glName)`,
`glName !=`, `glName ==`. A function ends at a `}` in the first column.
Before scanning the sources the check scans a planted tree and must report exactly the
planted calls. Exits 1 on any finding.
"""
import os
import re
import subprocess
import sys
import tempfile

AREAS = ("ffgl", "fx", "effects", "host", "platform")
# GLX calls (glXGetCurrentContext) belong to the window system, not to GL.
CALL = re.compile(r"(?<![A-Za-z0-9_])(gl(?!X[A-Z])[A-Z][A-Za-z0-9_]*)\s*\(")
TEST = re.compile(r"!\s*(gl[A-Z]\w*)\b(?!\s*\()|(?<![A-Za-z0-9_])(gl[A-Z]\w*)\s*(?:&&|\|\||\)|!=|==)")


def core_versions(header):
    here = os.path.dirname(os.path.abspath(__file__))
    listing = subprocess.run([sys.executable, os.path.join(here, "../../scripts/macos/gl-core.py"), "list", header],
                             check=True, capture_output=True, text=True).stdout
    versions = {}
    for line in listing.splitlines():
        name, version = line.split("\t")
        versions[name] = tuple(int(x) for x in version.split("."))
    return versions


def without_comments(lines):
    in_block = False
    for line in lines:
        out = ""
        i = 0
        while i < len(line):
            if in_block:
                end = line.find("*/", i)
                if end < 0:
                    i = len(line)
                else:
                    in_block, i = False, end + 2
            elif line.startswith("/*", i):
                in_block, i = True, i + 2
            elif line.startswith("//", i):
                break
            else:
                out += line[i]
                i += 1
        yield out


def scan(root, versions):
    findings = []
    for area in AREAS:
        for folder, _dirs, files in sorted(os.walk(os.path.join(root, area))):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".hpp")):
                    continue
                path = os.path.join(folder, name)
                tested = set()
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = f.read().splitlines()
                for number, code in enumerate(without_comments(lines), 1):
                    tests = [(m.start(), m.group(1) or m.group(2)) for m in TEST.finditer(code)]
                    for match in CALL.finditer(code):
                        function = match.group(1)
                        version = versions.get(function)
                        if version is not None and version <= (4, 1):
                            continue
                        if function in tested or any(at < match.start() and name == function for at, name in tests):
                            continue
                        what = f"GL {version[0]}.{version[1]}" if version else "not a GL 1.0-4.1 core function"
                        findings.append(f"{os.path.relpath(path, root)}:{number}: {function} ({what}) called without a run-time check")
                    tested.update(name for _, name in tests)
                    if code.startswith("}"):
                        tested.clear()
    return findings


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, header = sys.argv[1:]
    versions = core_versions(header)
    if versions.get("glGetString") != (1, 0) or versions.get("glObjectLabel") != (4, 3):
        print(f"FAIL: {header} does not list glGetString as GL 1.0 and glObjectLabel as 4.3")
        sys.exit(1)

    # The scan reports what it is shown (so a silent scan means something).
    with tempfile.TemporaryDirectory() as probe:
        os.makedirs(f"{probe}/fx")
        with open(f"{probe}/fx/Probe.cpp", "w") as f:
            f.write("// glObjectLabel(a) in a comment is fine\n"
                    "void a() { glBindTexture(t, n); glViewportIndexedf(0, 0, 0, 1, 1); }\n"
                    "void b() {\n    glObjectLabel(k, n, -1, s);\n}\n"
                    "void c()\n{\n    if (!glObjectLabel) return;\n    glObjectLabel(k, n, -1, s);\n}\n"
                    "void d()\n{\n    glBegin(GL_QUADS); /* glClearTexImage(t) */\n}\n"
                    "void e()\n{\n    if (glDispatchCompute && ok) glDispatchCompute(1, 1, 1);\n}\n")
        expected = ["fx/Probe.cpp:4: glObjectLabel (GL 4.3) called without a run-time check",
                    "fx/Probe.cpp:13: glBegin (not a GL 1.0-4.1 core function) called without a run-time check"]
        found = scan(probe, versions)
        if found != expected:
            print("FAIL: the scan does not report exactly the calls planted in a probe tree:")
            print("\n".join(found))
            sys.exit(1)

    findings = scan(root, versions)
    if findings:
        print("FAIL: GL calls above 4.1 core without a run-time check of the function pointer:")
        print("\n".join(findings))
        sys.exit(1)
    print("GlCoreCalls: every GL call above 4.1 core follows a run-time check")


if __name__ == "__main__":
    main()
