#!/usr/bin/env python3
"""Checks that the gallery's parameter strips show their parameter:
    check-tiles.py <docs folder>
reads <docs>/gallery/tiles.txt (written by scripts/gallery.sh: per strip its file, the
size of a tile, the height of the label band under each tile and the values shown, in
rows of four) and <docs>/parameters.md, and fails when two tiles of one parameter do not
differ visibly: fewer than 5 % of their pixels differ by more than 8/255 in a channel.
A pair may be alike only where parameters.md says why, in the parameter's section, on a
line "Alike by design: <value> and <value> (<why>)." or, for every pair of a set,
"Alike by design: any two of <value>, <value> and <value> (<why>)." The label bands are
not compared.
Pictures are decoded with ffmpeg. Prints ok/FAIL per strip; exits 1 when any fails.
"""
import itertools
import os
import re
import subprocess
import sys

SHARE = 0.05     # at least this share of the pixels differs ...
LEVEL = 8        # ... by more than this in a channel (of 255)
PER_ROW = 4


def rgb(path, width, height):
    """The picture's pixels as bytes, rows of RGB; None when its size is not width x height."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True).stdout
    return raw if len(raw) == width * height * 3 else None


def tile(raw, stride, x0, y0, w, h):
    return [raw[(y0 + y) * stride + x0 * 3:(y0 + y) * stride + (x0 + w) * 3] for y in range(h)]


def differing_share(a, b):
    """Share of pixels of two tiles that differ by more than LEVEL in some channel."""
    differing = total = 0
    for row_a, row_b in zip(a, b):
        for i in range(0, len(row_a), 3):
            total += 1
            if (abs(row_a[i] - row_b[i]) > LEVEL or abs(row_a[i + 1] - row_b[i + 1]) > LEVEL
                    or abs(row_a[i + 2] - row_b[i + 2]) > LEVEL):
                differing += 1
    return differing / total if total else 0.0


def alike_by_design(parameters_md):
    """{picture file: {frozenset of two values}} from the "Alike by design:" lines."""
    alike, picture, pending = {}, None, []
    for line in parameters_md.splitlines():
        if line.startswith("## "):
            picture, pending = None, []
        # The reason is the last parenthesis (values may hold parentheses of their own, as
        # "Person (auto)" does; the reason holds none).
        group = re.match(r"Alike by design: any two of (.+) and (.+) \([^()]+\)\.$", line)
        match = re.match(r"Alike by design: (.+?) and (.+) \([^()]+\)\.$", line)
        if group:
            members = group.group(1).split(", ") + [group.group(2)]
            pending.extend(frozenset(pair) for pair in itertools.combinations(members, 2))
        elif match:
            pending.append(frozenset(match.groups()))
        shown = re.search(r"\]\(gallery/([^)]+\.png)\)", line)
        if shown:
            picture = shown.group(1)
            alike.setdefault(picture, set()).update(pending)
    return alike


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    docs = sys.argv[1]
    listing = os.path.join(docs, "gallery", "tiles.txt")
    failures = strips = 0
    try:
        lines = [l for l in open(listing, encoding="utf-8").read().splitlines() if l and not l.startswith("#")]
        parameters_md = open(os.path.join(docs, "parameters.md"), encoding="utf-8").read()
    except OSError as error:
        print(f"FAIL: {error}")
        sys.exit(1)
    alike = alike_by_design(parameters_md)
    for line in lines:
        strips += 1
        name, size, band, values = line.split("|")
        w, h = (int(v) for v in size.split("x"))
        band = int(band)
        values = values.split(";")
        cols = min(len(values), PER_ROW)
        rows = (len(values) + PER_ROW - 1) // PER_ROW
        width, height = cols * w, rows * (h + band)
        path = os.path.join(docs, "gallery", name)
        raw = rgb(path, width, height) if os.path.isfile(path) else None
        if raw is None:
            print(f"FAIL: {name}: not a {width} x {height} picture of {len(values)} tiles of {w} x {h}")
            failures += 1
            continue
        tiles = [tile(raw, width * 3, (i % PER_ROW) * w, (i // PER_ROW) * (h + band), w, h) for i in range(len(values))]
        too_alike, excused, least = [], [], None
        for (i, a), (j, b) in itertools.combinations(enumerate(values), 2):
            share = differing_share(tiles[i], tiles[j])
            if frozenset((a, b)) in alike.get(name, set()):
                if share < SHARE:
                    excused.append(f"{a} / {b}: {share:.1%}")
                continue
            least = share if least is None else min(least, share)
            if share < SHARE:
                too_alike.append(f"{a} / {b}: {share:.1%}")
        if too_alike:
            failures += 1
            print(f"FAIL: {name}: tiles too alike (under {SHARE:.0%} of pixels by more than {LEVEL}/255): "
                  + "; ".join(too_alike))
        else:
            note = f"; alike by design: {'; '.join(excused)}" if excused else ""
            least = f"least {least:.1%}" if least is not None else "no pair left to compare"
            print(f"ok:   {name}: every pair of its {len(values)} tiles not alike by design differs visibly "
                  f"({least}){note}")
    if strips == 0:
        print(f"FAIL: {listing} lists no strip")
        failures += 1
    print(f"GalleryTiles: {strips - failures if strips else 0} of {strips} strips pass")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
