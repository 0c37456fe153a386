"""Gives the embedded CJK font a family name of its own, so that a desktop's copy of the face it is
cut from (same name, every character) and the subset (a few hundred characters) never stand for
each other: the program asks for the subset by its own name.

    font_rename.py <font file> <family>

The file is rewritten in place: the name table's family, full and PostScript names and the CFF
table's font names.
"""
import sys

from fontTools.ttLib import TTFont


def main():
    path, family = sys.argv[1], sys.argv[2]
    postscript = family.replace(" ", "") + "-Regular"
    font = TTFont(path)
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 4, 16):
            names.setName(family, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID in (3, 6):
            names.setName(postscript, record.nameID, record.platformID, record.platEncID, record.langID)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FullName = family
        top.FamilyName = family
    font.save(path)


if __name__ == "__main__":
    main()
