# SPDX-License-Identifier: MIT
"""Test's Song face cut down to the characters of Test's own texts.

Reads one face of an installed font file (a collection's face by its
index) and writes the glyphs of the given characters with their outlines,
hinting and layout features, under a family name of its own, so that the
result is never taken for the installed face. The characters: printable
ASCII and Latin-1, every character beyond ASCII in the given source files, and the
characters of the given text files (the clock's texts in every locale).
The copyright, licence and version names of the face are kept.
"""
import argparse
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# Copyright, family, style, unique name, full name, version, PostScript
# name, trademark, licence and its address.
KEPT_NAME_IDS = [0, 1, 2, 3, 4, 5, 6, 7, 13, 14]


def characters(sources, texts):
    # Printable ASCII and Latin-1: with them fontconfig counts the face as
    # one for English (and Qt as a Latin face), so that Qt's font engine of
    # the face serves Latin and Han texts alike, as it does the installed
    # face's.
    chars = {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xA0, 0x100)}
    for path in sources:
        with open(path, encoding="utf-8") as f:
            chars.update(c for c in f.read() if ord(c) > 0x7F)
    for path in texts:
        with open(path, encoding="utf-8") as f:
            chars.update(c for c in f.read() if ord(c) >= 0x20)
    return "".join(sorted(chars))


def rename(font, family):
    name = font["name"]
    style = name.getDebugName(2) or "Regular"
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    version = name.getDebugName(5) or ""
    for record in list(name.names):
        if record.nameID in (1, 3, 4, 6, 16, 17, 18, 21, 22, 25):
            name.removeNames(nameID=record.nameID)
    for name_id, text in ((1, family), (3, postscript + ";" + version), (4, family + " " + style if style != "Regular" else family), (6, postscript)):
        name.setName(text, name_id, 3, 1, 0x409)
    cff = font["CFF "].cff
    cff.fontNames = [postscript]
    top = cff.topDictIndex[0]
    for key in ("FullName", "FamilyName"):
        if hasattr(top, key):
            setattr(top, key, family)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--font", required=True)
    parser.add_argument("--index", type=int, default=0)
    parser.add_argument("--family", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--texts", nargs="*", default=[])
    parser.add_argument("--sources", nargs="*", default=[])
    args = parser.parse_args()

    options = subset.Options()
    options.font_number = args.index
    options.layout_features = ["*"]
    options.name_IDs = KEPT_NAME_IDS
    options.notdef_outline = True  # what a character no face has shows as
    options.hinting = True
    options.prune_unicode_ranges = False
    options.recalc_timestamp = False  # the same bytes from the same face
    font = subset.load_font(args.font, options, lazy=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=characters(args.sources, args.texts))
    subsetter.subset(font)
    rename(font, args.family)
    subset.save_font(font, args.out, options)
    return 0


if __name__ == "__main__":
    sys.exit(main())
