#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (run again after a change).

Reproducers of faults the fuzzers found are committed beside them by hand and are not touched here.
"""
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


MANIFEST = (
    '[DLurl]\r\n0 = "http://127.0.0.1/heyu_setup.exe"\r\n1=ftp://mirror.example:2121/x.exe\r\n'
    "2='http://[::1]:8080/a'\r\n[MD5]\r\nMd5=0123456789abcdef0123456789abcdef\r\n"
)
OEM = "[oem]\nOemID= x&y \n"

# fuzz_ini: mode byte (0 raw, 1 UTF-8 body written as UTF-16, 2 UTF-16 mark + raw, 3 UTF-8 mark + raw),
# capacity (int32 LE), section line, key line, body.
def ini(mode, capacity, section, key, body):
    return bytes([mode]) + struct.pack("<i", capacity) + section.encode() + b"\n" + key.encode() + b"\n" + body


put("fuzz_ini", "manifest_url", ini(0, 512, "DLurl", "0", MANIFEST.encode()))
put("fuzz_ini", "manifest_md5_utf16", ini(1, 1024, "md5", "MD5", MANIFEST.encode()))
put("fuzz_ini", "utf16_raw_odd", ini(2, 260, "DLurl", "1", MANIFEST.encode("utf-16-le") + b"\x41"))
put("fuzz_ini", "oem_utf8_bom", ini(3, 64, "oem", "oemid", OEM.encode()))
put("fuzz_ini", "capacity_zero", ini(0, 0, "oem", "OemID", OEM.encode()))
put("fuzz_ini", "capacity_negative", ini(0, -8, "oem", "OemID", OEM.encode()))
put("fuzz_ini", "capacity_one", ini(1, 1, "oem", "OemID", OEM.encode()))
put("fuzz_ini", "capacity_max", ini(0, 2**31 - 1, "a", "k", b"[a]\nk=v\n"))
put("fuzz_ini", "missing_key_default", ini(0, 100, "a", "missing", b"[a]\nk=v\n"))
put("fuzz_ini", "cjk_names", ini(1, 32, "禾屿", "名字", "[ 禾屿 ]\r 名字 = '值' \r".encode()))
put("fuzz_ini", "repeats_and_odd_lines",
    ini(0, 16, "s", "k", b"k=outside\n[s\nk = \"first\"\nk=second\n[S]\nk=third\nnoequals\n=novalue\n"))
put("fuzz_ini", "quotes_unbalanced", ini(0, 16, "q", "k", b"[q]\nk='a\"\nj=\"\nl=''\n"))
put("fuzz_ini", "nul_and_bad_utf8", ini(0, 16, "s", "k", b"[s]\nk=a\x00b\xff\xc3\n"))

# fuzz_url: mode byte (bit 0 clear UTF-8, set UTF-16 LE units), then the text.
URLS = {
    "http_plain": "http://127.0.0.1/heyu_setup.exe",
    "ftp_default_port": "ftp://mirror.example/x.exe",
    "explicit_port": "http://download.example:8080/a.exe",
    "port_zero": "http://h:0/",
    "port_too_big": "http://h:65536/",
    "port_empty": "http://h:/",
    "port_letters": "http://h:21x/",
    "ipv6": "http://[::1]:8080/a",
    "ipv6_zone": "http://[fe80::1%25eth0]/",
    "ipv4_mapped": "ftp://[::ffff:127.0.0.1]/",
    "userinfo": "ftp://user:p%40ss@mirror.example:2121/x",
    "no_scheme": "mirror.example/heyu_setup.exe",
    "scheme_relative": "//mirror.example/x",
    "upper_case": "HTTP://EXAMPLE.COM:80/",
    "unsupported_scheme": "gopher://h/",
    "file_url": "file:///etc/passwd",
    "plain_text": "not a url at all",
    "blanks": " http://h/ ",
    "idn": "http://禾屿.example/heyu_setup.exe",
    "control_in_host": "http://a\tb/",
    "percent_host": "http://%41%42/",
    "percent_del_host": "http://%7f42/",
    "long_host": "http://" + "a" * 300 + ".example/",
}
for name, text in URLS.items():
    put("fuzz_url", name, b"\x00" + text.encode())
put("fuzz_url", "utf16_plain", b"\x01" + "ftp://127.0.0.1:21/x".encode("utf-16-le"))
put("fuzz_url", "utf16_lone_surrogate", b"\x01" + "http://h".encode("utf-16-le") + b"\x00\xd8" + "/".encode("utf-16-le"))

# fuzz_manifest: the manifest file's bytes.
put("fuzz_manifest", "plain", MANIFEST.encode())
put("fuzz_manifest", "utf16_bom", utf16(MANIFEST))
put("fuzz_manifest", "utf8_bom", b"\xef\xbb\xbf" + MANIFEST.encode())
put("fuzz_manifest", "gap", b"[DLurl]\n0=http://a/\n1=http://b/\n3=http://d/\n[MD5]\nMd5=abc\n")
put("fuzz_manifest", "empty_value_ends_list", b"[DLurl]\n0=http://a/\n1=\n2=http://c/\n")
put("fuzz_manifest", "not_from_zero", b"[DLurl]\n1=http://b/\n")
put("fuzz_manifest", "key_forms", b"[dlURL]\n00=http://zero/\n+0=http://plus/\n 0 =http://a/\n1=http://b/\n")
put("fuzz_manifest", "long_values",
    ("[DLurl]\n0=http://h/" + "u" * 600 + "\n[MD5]\nMd5=" + "m" * 1100 + "\n").encode())
put("fuzz_manifest", "quotes", b"[DLurl]\n0=\"http://a/\"\n1='http://b/'\n2=\"\"\n[MD5]\nMd5=' ABC '\n")
put("fuzz_manifest", "md5_only", b"[MD5]\nMd5=0123456789abcdef0123456789abcdef\n")
put("fuzz_manifest", "cr_only", b"[DLurl]\r0=http://a/\r1=http://b/\r[md5]\rmd5=x\r")
put("fuzz_manifest", "repeated_sections",
    b"[DLurl]\n0=http://first/\n[DLurl]\n0=http://second/\n1=http://ignored/\n[MD5]\nMd5=a\n[MD5]\nMd5=b\n")
put("fuzz_manifest", "many_mirrors",
    ("[DLurl]\n" + "".join("%d=http://m%d.example/\n" % (i, i) for i in range(200))).encode())
put("fuzz_manifest", "empty", b"")

# fuzz_banner: a screen byte (bit 0: ratio 2), then the page and what it asks for, in the order it
# asks, separated by "\n--8<--\n". The sample banner of the demo site and small pictures of each kind.
CUT = b"\n--8<--\n"
DEMO = os.path.join(HERE, "..", "scripts", "demo.d")


def banner(ratio, *parts):
    return bytes([ratio - 1]) + CUT.join(parts)


def demo(name):
    with open(os.path.join(DEMO, name), "rb") as f:
        return f.read()


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def gif(width, height, colours, delay):
    """Frames of one colour each; LZW codes of three bits with a clear code before every two pixels."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF1, 0, 0)
    out += b"".join(bytes(c) for c in (colours + [(0, 0, 0)] * 4)[:4])
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for index in range(len(colours)):
        out += b"\x21\xf9\x04\x00" + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2c" + struct.pack("<HHHH", 0, 0, width, height) + b"\x00"
        bits, used, data = 0, 0, bytearray()
        codes = []
        for i in range(width * height):
            if i % 2 == 0:
                codes.append(4)
            codes.append(index)
        codes.append(5)
        for code in codes:
            bits |= code << used
            used += 3
            while used >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                used -= 8
        if used:
            data.append(bits & 0xFF)
        out += b"\x02" + b"".join(bytes([len(data[i:i + 255])]) + bytes(data[i:i + 255]) for i in range(0, len(data), 255))
        out += b"\x00"
    return out + b"\x3b"


def jpeg():
    return subprocess.run(["convert", "-size", "12x9", "gradient:red-blue", "jpg:-"], check=True,
                          stdout=subprocess.PIPE).stdout


put("fuzz_banner", "sample_1x", banner(1, demo("flash.html"), demo("scene.png")))
put("fuzz_banner", "sample_2x", banner(2, demo("flash.html"), demo("scene@2x.png")))
put("fuzz_banner", "style_sheet", banner(
    1, b'<html><head><link rel="stylesheet" href="s.css"></head><body><p class="a">x<img src="p.png"></p></body></html>',
    b"p.a { color: #123456; font-size: 20px; background-color: red } td { padding: 4px }", png(6, 4, (1, 2, 3))))
put("fuzz_banner", "animated_gif", banner(1, b'<p><img src="a.gif" width="20"></p>',
                                          gif(8, 6, [(255, 0, 0), (0, 0, 255)], 5)))
put("fuzz_banner", "jpeg", banner(1, b'<table bgcolor="#eeeeee"><tr><td><img src="j.jpg"></td><td>t</td></tr></table>',
                                  jpeg()))
put("fuzz_banner", "tables_and_lists", banner(
    2, "<table border=1 cellpadding=3><tr><td rowspan=2>禾</td><td><ul><li>a<li>b</ul></td></tr>"
       "<tr><td><ol><li><a href='/x'>link</a></ol></td></tr></table><h1>屿</h1><pre>pre</pre>".encode()))
put("fuzz_banner", "charset_gbk", banner(1, b'<meta charset="gbk"><p>\xba\xcc\xd3\xec</p>'))
put("fuzz_banner", "huge_header", banner(1, b'<img src="h.png">', png(1, 1, (0, 0, 0))[:16] +
                                         struct.pack(">II", 60000, 60000) + png(1, 1, (0, 0, 0))[24:]))
