#!/usr/bin/env python3
"""Cuts the game's font down to the characters it can show: printable ASCII (every number,
score and label) and any other character written in the game's sources or its settings.

font_subset.py FONT OUT SOURCE_ROOT SETTINGS_JSON
"""
import pathlib
import sys

from fontTools import subset


def shown_characters(src_root, settings):
    chars = {chr(c) for c in range(0x20, 0x7F)}
    files = [p for p in pathlib.Path(src_root).rglob("*") if p.suffix in (".cpp", ".h")]
    files.append(pathlib.Path(settings))
    for p in files:
        chars.update(c for c in p.read_text(encoding="utf-8") if ord(c) > 0x7F and c.isprintable())
    return chars


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    font, out, src_root, settings = sys.argv[1:]
    chars = shown_characters(src_root, settings)
    options = subset.Options()
    options.hinting = False          # the game draws its text large; hints only cost bytes
    options.layout_features = ["kern"]
    options.name_IDs = [1, 2]
    options.notdef_outline = True
    f = subset.load_font(font, options)
    s = subset.Subsetter(options)
    s.populate(unicodes=[ord(c) for c in chars])
    s.subset(f)
    subset.save_font(f, out, options)
    print(f"font_subset: {len(chars)} characters, {pathlib.Path(font).stat().st_size} -> "
          f"{pathlib.Path(out).stat().st_size} bytes")


if __name__ == "__main__":
    main()
