#!/usr/bin/env python3
"""Copies a static archive of 64-bit Mach-O objects with every global definition made
private extern, except the names given:
    macho-hide.py <in.a> <out.a> [symbol ...]
A private extern symbol still links between the objects of one image but is not
exported from it: the same as compiling with -fvisibility=hidden. Zig 0.11's Mach-O
linker has no exported-symbols list and builds libc++ with default visibility, so the
C++ runtime linked into the plugin goes through this first; otherwise the plugin would
export every libc++ symbol next to its entry points.

Only the n_type byte of symbol table entries changes; sizes and offsets stay, so the
archive's own symbol index remains valid. BSD (#1/len) and GNU member names are read.
"""
import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
LC_SYMTAB = 0x2
N_STAB, N_PEXT, N_TYPE, N_EXT = 0xE0, 0x10, 0x0E, 0x01
N_UNDF = 0x0


def hide_object(data, offset, size, keep):
    """Marks the defined globals of the object at data[offset:offset+size] private extern.
    Returns the number of symbols changed."""
    if size < 32 or struct.unpack_from("<I", data, offset)[0] != MH_MAGIC_64:
        return 0
    ncmds = struct.unpack_from("<I", data, offset + 16)[0]
    at = offset + 32
    changed = 0
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, at)
        if cmd == LC_SYMTAB:
            symoff, nsyms, stroff, _strsize = struct.unpack_from("<IIII", data, at + 8)
            for i in range(nsyms):
                entry = offset + symoff + 16 * i
                strx = struct.unpack_from("<I", data, entry)[0]
                n_type = data[entry + 4]
                if n_type & N_STAB or not n_type & N_EXT or (n_type & N_TYPE) == N_UNDF:
                    continue
                name_at = offset + stroff + strx
                name = bytes(data[name_at:data.index(b"\0", name_at)]).decode("latin-1")
                if name in keep or n_type & N_PEXT:
                    continue
                data[entry + 4] = n_type | N_PEXT
                changed += 1
        at += cmdsize
    return changed


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    data = bytearray(open(sys.argv[1], "rb").read())
    keep = set(sys.argv[3:])
    if data[:8] != b"!<arch>\n":
        sys.exit(f"macho-hide: {sys.argv[1]} is not an archive")
    at, objects, changed = 8, 0, 0
    while at + 60 <= len(data):
        header = bytes(data[at:at + 60])
        name = header[:16].decode("latin-1").strip()
        size = int(header[48:58].decode().strip())
        body, body_size = at + 60, size
        if name.startswith("#1/"):  # BSD: the name follows the header, inside the size
            name_len = int(name[3:])
            body, body_size = body + name_len, size - name_len
        n = hide_object(data, body, body_size, keep)
        if struct.unpack_from("<I", data, body)[0] == MH_MAGIC_64:
            objects += 1
            changed += n
        at += 60 + size + (size & 1)
    if objects == 0:
        sys.exit(f"macho-hide: no 64-bit Mach-O objects in {sys.argv[1]}")
    open(sys.argv[2], "wb").write(data)
    print(f"macho-hide: {sys.argv[2]}: {changed} symbols in {objects} objects made private extern")


if __name__ == "__main__":
    main()
