#!/usr/bin/env python3
"""Writes the generated seed inputs of the fuzz targets into corpus/ (run from anywhere).

Update files: valid ones of several layouts and one of each way a file can be wrong, small enough
for the fuzzer to mutate quickly. Text resources: the program's own resources (copied from
source/localisation/resources), their LF-only and CR-only forms, and texts with every escape,
marker and line form of the format. Inputs that once crashed are added to corpus/ by hand (as
crash-<what>) and never regenerated.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "source", "localisation", "resources")
TAG = b"ZEQ-470 "


def crc16_xmodem(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def section(data, version="0100", flag=b"Y", tag=TAG, crc=None, length=None):
    header = tag + b" " * 5 + flag + b" " * 6 + version.encode() + b" " * 8
    header += struct.pack("<I", len(data) if length is None else length)
    assert len(header) == 36
    return header + data + struct.pack("<H", crc16_xmodem(data) if crc is None else crc)


def update_file(sections, digits=b"123", tail=b""):
    header = b" " * 20 + digits + b" " * 13
    return header + b"".join(sections) + tail


def pattern(n, seed):
    x = seed * 2654435761 & 0xFFFFFFFF
    out = bytearray()
    for _ in range(n):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        out.append(x >> 24)
    return bytes(out)


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def update_seeds():
    one = [section(b"\x01")] + [section(b"") for _ in range(6)]
    mixed = [section(pattern(n, k), version=v, flag=f)
             for k, (n, v, f) in enumerate([(1, "00G1", b"Y"), (0, "abcd", b"y"), (1024, "ABCD", b"N"),
                                            (1025, "1a2B", b"Y"), (0, "FFFF", b" "), (3, "0000", b"Y"),
                                            (17, "9999", b"\0")], 1)]
    seeds = {
        "valid-one-byte": update_file(one),
        "valid-mixed": update_file(mixed, b"205"),
        "valid-trailing-bytes": update_file(one, b"001", b"extra"),
        "invalid-version-000": update_file(one, b"000"),
        "invalid-version-not-digits": update_file(one, b"/:~"),
        "invalid-all-empty": update_file([section(b"") for _ in range(7)]),
        "invalid-tag-zero-byte": update_file([section(b"\x01", tag=b"ZEQ-470\0")] + one[1:]),
        "invalid-tag-section-7": update_file(one[:6] + [section(b"", tag=b"ZEQ-471 ")]),
        "invalid-crc-section-4": update_file(one[:3] + [section(b"abc", crc=0x1234)] + one[4:]),
        "invalid-length-huge": update_file([section(b"\x01", length=0xFFFFFFFF)] + one[1:]),
        "invalid-length-past-end": update_file(one[:6] + [section(b"xy", length=3)]),
        "invalid-cut-in-header": update_file(one)[:20],
        "invalid-cut-in-section-3": update_file(one)[:36 + 39 + 38 + 20],
        "invalid-cut-before-crc-7": update_file(one)[:-1],
        "empty": b"",
    }
    for folder in ("update_file", "zequpd_cli"):
        for name, data in seeds.items():
            write(folder, name, data)


def text_seeds():
    for name in sorted(os.listdir(RESOURCES)):
        if not name.endswith(".txt"):
            continue
        with open(os.path.join(RESOURCES, name), "rb") as f:
            data = f.read()
        stem = name[:-4]
        write("text_resource", "resource-" + stem, data)
        if stem in ("language", "english"):
            write("text_resource", "resource-" + stem + "-lf", data.replace(b"\r\n", b"\n"))
            write("text_resource", "resource-" + stem + "-cr", data.replace(b"\r\n", b"\r"))

    bom = b"\xef\xbb\xbf"
    forms = {
        "escapes": bom + b'\r\n:STR\r\n"a\\r\\n\\t\\"\\\\b"\r\n"\\q\\"\r\n"no closing quote\r\n"end\\\r\n:EOF\r\n',
        "markers-in-words": bom + b"\r\n:XSTRX\r\n\"s\"\r\n:LANGUAGE\r\n\"l\"\r\n:FONT_MACX\r\n\"f\"\r\n:FONT_WIN\r\n\"w\"\r\n",
        "eof-before-sections": b":EOF\r\n:STR\r\n\"never\"\r\n",
        "blank-before-colon": b" :STR\r\n:STR\r\n \"x\"\r\n#\"comment\"\r\n\r\n\"y\"",
        "mixed-line-ends": b":STR\n\"a\"\r\"b\"\r\n\"c\"\n\r\"d\"",
        "many-entries": b":STR\r\n" + b"".join(b'"%d"\r\n' % i for i in range(30)) + b":LANG\r\n" + b'"x"\r\n' * 14,
        "long-line": b":STR\r\n\"" + b"L" * 3000 + b"\"\r\n\"after\"\r\n",
        "bad-utf8": b":STR\r\n\"\xff\xfe\xc3\"\r\n\"\xe2\x82\"\r\n\"\xf0\x9f\x98\x80\"",
        "only-bom": bom,
        "empty": b"",
    }
    for name, data in forms.items():
        write("text_resource", name, data)


if __name__ == "__main__":
    update_seeds()
    text_seeds()
