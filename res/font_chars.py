"""Writes the characters that the program's own texts use, for the embedded CJK font subset:
every character inside a string literal of the given source files, and printable ASCII (with no
font installed at all the embedded one draws every text).

    font_chars.py <output file> <source file>...

The output (UTF-8, one line) is rewritten only when it changes, so that the subset is made again
only when a text gains a new character.
"""
import re
import sys

# A double-quoted literal on one line; u"", u8"", L"" prefixes need nothing of their own.
LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def main(out, sources):
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for path in sources:
        with open(path, encoding="utf-8") as f:
            for literal in LITERAL.findall(f.read()):
                chars.update(c for c in literal if ord(c) >= 0x80)
    text = "".join(sorted(chars)) + "\n"
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except FileNotFoundError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
