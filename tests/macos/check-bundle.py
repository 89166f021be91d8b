#!/usr/bin/env python3
"""Checks the cross-built macOS plugin bundle, standing in for a Mac:
    check-bundle.py <VivorERA.bundle> <version> <libSystem .tbd> <GL/glcorearb.h>
- the layout hosts scan: Contents/Info.plist and Contents/MacOS/<CFBundleExecutable>;
- Info.plist readable by plistlib, with CFBundleExecutable, CFBundleIdentifier,
  CFBundlePackageType BNDL and the project's version;
- the executable is universal with exactly an arm64 and an x86_64 slice, each a Mach-O
  dylib or bundle for macOS with minimum macOS 11, the arm64 slice code-signed;
- the dylibs loaded are libSystem.B.dylib and OpenGL.framework, and no others;
- the exports are exactly _plugMain and _SetLogCallback;
- every undefined symbol is in libSystem's stub or is an OpenGL 1.0-4.1 core function
  (or the platform layer's CGL call), bound to that library by name (two-level namespace:
  nothing left to a flat-namespace lookup at load time);
- the macOS side of the platform layer is linked (CGL context, system log, user database);
- each slice's current version (LC_ID_DYLIB) is the project's version;
- no slice keeps local symbols or a debug map (stabs naming the object files by their
  paths on the build machine): the shipped slices are linked with -x -S.
The load commands are read here; exports and symbols with llvm-objdump and llvm-nm.
Prints ok/FAIL per check; exits 1 when any fails.
"""
import os
import plistlib
import re
import shutil
import struct
import subprocess
import sys

FAT_MAGIC, FAT_MAGIC_64 = 0xCAFEBABE, 0xCAFEBABF
MH_MAGIC_64 = 0xFEEDFACF
CPU = {0x01000007: "x86_64", 0x0100000C: "arm64"}
MH_DYLIB, MH_BUNDLE = 6, 8
LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB = 0xC, 0x80000018, 0x8000001F
LC_LAZY_LOAD_DYLIB, LC_LOAD_UPWARD_DYLIB = 0x20, 0x80000023
LC_CODE_SIGNATURE, LC_VERSION_MIN_MACOSX, LC_BUILD_VERSION = 0x1D, 0x24, 0x32
LC_SYMTAB, LC_ID_DYLIB = 0x2, 0xD
N_STAB, N_EXT = 0xE0, 0x01
DYLIB_COMMANDS = {LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB, LC_LOAD_UPWARD_DYLIB}
PLATFORM_MACOS = 1

LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
OPENGL = "/System/Library/Frameworks/OpenGL.framework/Versions/A/OpenGL"
EXPORTS = {"_plugMain", "_SetLogCallback"}
CGL = {"_CGLGetCurrentContext"}
# Calls of the macOS platform layer and of GLEW's lookup that must be in the binary.
PLATFORM_IMPORTS = ["_CGLGetCurrentContext", "_syslog", "_getpwuid", "_localtime_r", "_dlopen", "_dlsym"]

checks = failures = 0


def report(ok, what):
    global checks, failures
    checks += 1
    if not ok:
        failures += 1
    print(("ok:   " if ok else "FAIL: ") + what)
    return ok


def finish():
    if failures:
        print(f"MacBundle: {failures} of {checks} checks failed")
        sys.exit(1)
    print(f"MacBundle: all {checks} checks passed")
    sys.exit(0)


def tool(name):
    found = shutil.which(name)
    if found:
        return found
    versions = sorted((d for d in os.listdir("/usr/lib") if d.startswith("llvm-")),
                      key=lambda d: [int(x) for x in re.findall(r"\d+", d)])
    for d in reversed(versions):
        if os.path.exists(f"/usr/lib/{d}/bin/{name}"):
            return f"/usr/lib/{d}/bin/{name}"
    sys.exit(f"FAIL: {name} not found; install Debian's llvm package (scripts/setup.sh)")


def slices(data):
    """(arch name, bytes of the slice) for each slice of a universal file."""
    magic, count = struct.unpack_from(">II", data, 0)
    if magic not in (FAT_MAGIC, FAT_MAGIC_64):
        return None
    result = []
    for i in range(count):
        if magic == FAT_MAGIC:
            cputype, _sub, offset, size, _align = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        else:
            cputype, _sub, offset, size, _align, _res = struct.unpack_from(">iiQQII", data, 8 + 32 * i)
        result.append((CPU.get(cputype & 0xFFFFFFFF, hex(cputype & 0xFFFFFFFF)), data[offset:offset + size]))
    return result


def load_commands(image):
    """(filetype, [(cmd, bytes of the command)]) of a 64-bit Mach-O image."""
    magic, _cpu, _sub, filetype, ncmds = struct.unpack_from("<IiiII", image, 0)
    if magic != MH_MAGIC_64:
        return None, []
    commands, at = [], 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", image, at)
        commands.append((cmd, image[at:at + size]))
        at += size
    return filetype, commands


def version_text(packed):
    return f"{packed >> 16}.{(packed >> 8) & 0xFF}" + (f".{packed & 0xFF}" if packed & 0xFF else "")


def symbol_kinds(image, commands):
    """(local symbols, debug-map stabs) in the slice's symbol table."""
    locals_, stabs = 0, 0
    for cmd, body in commands:
        if cmd == LC_SYMTAB:
            symoff, nsyms = struct.unpack_from("<II", body, 8)
            for i in range(nsyms):
                n_type = image[symoff + 16 * i + 4]
                if n_type & N_STAB:
                    stabs += 1
                elif not n_type & N_EXT:
                    locals_ += 1
    return locals_, stabs


def stub_symbols(tbd):
    """Every symbol a .tbd text stub exports, over all its targets and libraries."""
    text = open(tbd, encoding="utf-8").read()
    names = set()
    for match in re.finditer(r"(?:symbols|weak-symbols|thread-local-symbols):\s*\[([^\]]*)\]", text):
        names.update(n.strip().strip("'\"") for n in match.group(1).split(",") if n.strip())
    return names


def gl_core_41(header):
    here = os.path.dirname(os.path.abspath(__file__))
    listing = subprocess.run([sys.executable, os.path.join(here, "../../scripts/macos/gl-core.py"), "list", header],
                             check=True, capture_output=True, text=True).stdout
    names = set()
    for line in listing.splitlines():
        name, version = line.split("\t")
        if tuple(int(x) for x in version.split(".")) <= (4, 1):
            names.add("_" + name)
    return names


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    bundle, version, libsystem_tbd, glcorearb = sys.argv[1:]
    if not os.path.isdir(bundle):
        print(f"FAIL: the macOS bundle '{bundle}' does not exist; build it with scripts/build-macos.sh")
        sys.exit(1)
    print(f"checking {bundle}")

    # [SECTION] Layout and Info.plist.
    plist_path = os.path.join(bundle, "Contents", "Info.plist")
    info = None
    try:
        with open(plist_path, "rb") as f:
            info = plistlib.load(f)
    except Exception as error:  # a missing or unreadable plist is one failed check
        report(False, f"Info.plist is readable by plistlib ({error})")
    if info is not None:
        report(isinstance(info, dict), "Info.plist is readable by plistlib and holds a dictionary")
        info = info if isinstance(info, dict) else {}
        executable = info.get("CFBundleExecutable")
        report(executable == "VivorERA", f"Info.plist: CFBundleExecutable is VivorERA (found {executable!r})")
        identifier = info.get("CFBundleIdentifier", "")
        report(isinstance(identifier, str) and re.fullmatch(r"[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+", identifier) is not None,
               f"Info.plist: CFBundleIdentifier is a reverse-DNS name (found {identifier!r})")
        package = info.get("CFBundlePackageType")
        report(package == "BNDL", f"Info.plist: CFBundlePackageType is BNDL (found {package!r})")
        for key in ("CFBundleShortVersionString", "CFBundleVersion"):
            report(info.get(key) == version, f"Info.plist: {key} is the project's version {version} (found {info.get(key)!r})")
    binary_path = os.path.join(bundle, "Contents", "MacOS", "VivorERA")
    if not report(os.path.isfile(binary_path), "Contents/MacOS/VivorERA exists"):
        finish()

    # [SECTION] Slices and load commands.
    data = open(binary_path, "rb").read()
    parts = slices(data) if len(data) >= 8 else None
    found = sorted(arch for arch, _ in parts) if parts else []
    report(found == ["arm64", "x86_64"], f"universal: exactly an arm64 and an x86_64 slice (found {found or 'a thin file'})")
    libsystem = stub_symbols(libsystem_tbd)
    gl = gl_core_41(glcorearb)
    report(len(libsystem) > 1000 and len(gl) > 400,
           f"symbol lists read: {len(libsystem)} from libSystem's stub, {len(gl)} GL 1.0-4.1 core functions")
    objdump, nm = tool("llvm-objdump"), tool("llvm-nm")

    for arch, image in parts or []:
        filetype, commands = load_commands(image)
        report(filetype in (MH_DYLIB, MH_BUNDLE), f"{arch}: a 64-bit Mach-O dylib or bundle (file type {filetype})")
        minimum = None
        for cmd, body in commands:
            if cmd == LC_BUILD_VERSION:
                platform, minos = struct.unpack_from("<II", body, 8)
                minimum = version_text(minos) if platform == PLATFORM_MACOS else f"platform {platform}"
            elif cmd == LC_VERSION_MIN_MACOSX:
                minimum = version_text(struct.unpack_from("<I", body, 8)[0])
        report(minimum == "11.0", f"{arch}: minimum macOS 11.0 (found {minimum})")
        if arch == "arm64":
            report(any(cmd == LC_CODE_SIGNATURE for cmd, _ in commands),
                   "arm64: code-signed (LC_CODE_SIGNATURE), as Apple silicon requires")
        # LC_ID_DYLIB: name offset, time stamp, current version, compatibility version.
        current = [struct.unpack_from("<I", body, 16)[0] for cmd, body in commands if cmd == LC_ID_DYLIB]
        current = [f"{v >> 16}.{(v >> 8) & 0xFF}.{v & 0xFF}" for v in current]
        report(current == [version], f"{arch}: current version (LC_ID_DYLIB) is the project's version {version} (found {current or 'none'})")
        locals_, stabs = symbol_kinds(image, commands)
        report(locals_ == 0 and stabs == 0,
               f"{arch}: no local symbols and no debug map (found {locals_} local symbols, {stabs} debug-map entries)")
        dylibs = []
        for cmd, body in commands:
            if cmd in DYLIB_COMMANDS:
                offset = struct.unpack_from("<I", body, 8)[0]
                dylibs.append(body[offset:].split(b"\0", 1)[0].decode("utf-8", "replace"))
        unexpected = [d for d in dylibs if d not in (LIBSYSTEM, OPENGL)]
        absent = [d.rsplit("/", 1)[-1] for d in (LIBSYSTEM, OPENGL) if d not in dylibs]
        report(not absent and not unexpected,
               f"{arch}: loads libSystem.B.dylib and OpenGL.framework only (others: {unexpected or 'none'}; "
               f"not loaded: {' '.join(absent) or 'none'})")

        # Exports, as dyld sees them (the export trie).
        trie = subprocess.run([objdump, "--macho", "--exports-trie", f"--arch={arch}", binary_path],
                              capture_output=True, text=True).stdout
        exports = sorted(set(re.findall(r"^0x[0-9A-Fa-f]+\s+(\S+)", trie, re.M)))
        report(set(exports) == EXPORTS,
               f"{arch}: exports exactly _SetLogCallback and _plugMain (found {len(exports)}: {' '.join(exports[:6])}"
               + (" ..." if len(exports) > 6 else "") + ")")

        # Undefined symbols, each from libSystem or GL 4.1 core; and how they are bound.
        undefined = subprocess.run([nm, "-u", f"--arch={arch}", binary_path], capture_output=True, text=True).stdout.split()
        undefined = sorted(set(u for u in undefined if u.startswith("_")))
        outside = [u for u in undefined if u not in libsystem and u not in gl and u not in CGL]
        report(undefined and not outside,
               f"{arch}: every undefined symbol is in libSystem's stub or GL 1.0-4.1 core ({len(undefined)} symbols; "
               f"others: {' '.join(outside[:8]) or 'none'}{' ...' if len(outside) > 8 else ''})")
        binds = subprocess.run([objdump, "--macho", "--bind", "--lazy-bind", "--weak-bind", f"--arch={arch}", binary_path],
                               capture_output=True, text=True).stdout
        flat = sorted(set(re.findall(r"flat-namespace\s+(\S+)", binds)))
        gl_elsewhere = [u for u in undefined if (u in gl or u in CGL) and not re.search(rf"\bOpenGL\s+{re.escape(u)}\b", binds)]
        report(not flat and not gl_elsewhere,
               f"{arch}: every import bound by name to its library, GL to OpenGL.framework (flat namespace: "
               f"{' '.join(flat[:6]) or 'none'}; GL not from the framework: {' '.join(gl_elsewhere[:6]) or 'none'})")
        # A libSystem function may be imported under a variant name (_syslog$DARWIN_EXTSN).
        missing = [s for s in PLATFORM_IMPORTS if not any(u == s or u.startswith(s + "$") for u in undefined)]
        report(not missing, f"{arch}: the macOS platform layer is linked ({' '.join(PLATFORM_IMPORTS)}; missing: {' '.join(missing) or 'none'})")
    finish()


if __name__ == "__main__":
    main()
