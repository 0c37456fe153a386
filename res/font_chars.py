"""Writes the characters that the program's texts use, for the embedded CJK font subset: every
character inside a string literal of the given source files, every character of the given text
files, the translations of the given contexts of Qt's translation files (the standard dialogs'
texts: their buttons, the folder dialog), and printable ASCII (with no font installed at all the
embedded one draws every text).

    font_chars.py <output file> [--qm-contexts=<context>,...] <file>...

A file ending in ".qm" is a Qt translation file, one ending in ".txt" plain UTF-8 text; any other
is a source file. The output (UTF-8, one line) is rewritten only when it changes, so that the
subset is made again only when a text gains a new character.
"""
import re
import struct
import sys

# A double-quoted literal on one line; u"", u8"", L"" prefixes need nothing of their own.
LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"')

QM_MAGIC = bytes([0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                  0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD])
QM_MESSAGES = 0x69
# Tags inside one message of the messages block.
TAG_END, TAG_TRANSLATION, TAG_OBSOLETE1 = 1, 3, 5
TAG_SOURCE_TEXT, TAG_CONTEXT, TAG_COMMENT = 6, 7, 8


def qm_translations(data):
    """Yields (context, translations) for each message of a .qm file."""
    if data[:16] != QM_MAGIC:
        raise ValueError("not a Qt translation file")
    at = 16
    while at + 5 <= len(data):
        tag = data[at]
        (length,) = struct.unpack(">I", data[at + 1:at + 5])
        at += 5
        if tag == QM_MESSAGES:
            yield from qm_messages(data[at:at + length])
        at += length


def qm_messages(block):
    at, context, texts = 0, None, []
    while at < len(block):
        tag = block[at]
        at += 1
        if tag == TAG_END:
            yield context, texts
            context, texts = None, []
        elif tag == TAG_OBSOLETE1:
            at += 4
        elif tag in (TAG_TRANSLATION, TAG_SOURCE_TEXT, TAG_CONTEXT, TAG_COMMENT):
            (length,) = struct.unpack(">I", block[at:at + 4])
            at += 4
            if tag == TAG_TRANSLATION and length == 0xFFFFFFFF:
                continue  # no translation
            value = block[at:at + length]
            at += length
            if tag == TAG_TRANSLATION:
                texts.append(value.decode("utf-16-be"))
            elif tag == TAG_CONTEXT:
                context = value.decode("utf-8")
        else:
            raise ValueError("unknown tag %d in a Qt translation file" % tag)


def main(out, args):
    contexts = set()
    files = []
    for arg in args:
        if arg.startswith("--qm-contexts="):
            contexts.update(c for c in arg.split("=", 1)[1].split(",") if c)
        else:
            files.append(arg)
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for path in files:
        if path.endswith(".qm"):
            with open(path, "rb") as f:
                for context, texts in qm_translations(f.read()):
                    if context in contexts:
                        for text in texts:
                            chars.update(c for c in text if ord(c) >= 0x80)
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if path.endswith(".txt"):
            chars.update(c for c in text if ord(c) >= 0x80)
        else:
            for literal in LITERAL.findall(text):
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
