#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (run again after a change).

Reproducers of faults the fuzzers found are committed beside them by hand and are not touched here.
"""
import os
import struct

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
