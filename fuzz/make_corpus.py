#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The tune and screen-write targets read their input through FuzzedDataProvider: strings from
the front (ended by a backslash and one more byte), numbers from the back, the first number
taken being the last byte. The line editor reads three bytes of setup and then one key a byte
(Enter is 10, so text with line ends types as it reads).
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Provider:
    """Builds a FuzzedDataProvider input from the values in the order the target takes them."""

    def __init__(self):
        self.front = b""
        self.back = []  # byte groups, in the order they are taken from the end

    def string(self, s):
        self.front += s.replace(b"\\", b"\\\\") + b"\\x"

    def number(self, value, lo, hi):
        span = hi - lo
        nbytes = 0
        while nbytes < 8 and (span >> (8 * nbytes)) > 0:
            nbytes += 1
        v = value - lo
        self.back.append(bytes((v >> (8 * (nbytes - 1 - i))) & 0xFF for i in range(nbytes)))

    def data(self):
        tail = b""
        for group in self.back:
            tail = group[::-1] + tail  # taken from the end, most significant byte first
        return self.front + tail


def write(target, seeds):
    out = os.path.join(HERE, "corpus", target)
    os.makedirs(out, exist_ok=True)
    for data in seeds:
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


END_TUNES = [b"T120<<e8e8f8g8g8f8e8d8c8c8d8e8e8d12d4", b"e8e8f8g8g8f8e8d8c8c8d8e8d8c12c4",
             b"d8d8e8c8d8e12f12e8c8d8e12f12e8d8c8d8p8"]


def tunes():
    seeds = []
    p = Provider()
    for t in END_TUNES + [END_TUNES[1]]:
        p.number(0, 0, 3)
        p.string(t)
    seeds.append(p.data())
    for text in [b"o0<c-", b"o6>b#64...", b"T255L64cdefgab", b"t32 l1 c. p1..", b"MB c", b"o7",
                 b"c65", b"p0", b"L 8 a + b - c #", b"ccccccccccccccccccccccccc"]:
        p = Provider()
        p.number(1, 0, 3)
        p.string(text)
        seeds.append(p.data())
    # Tones like the title's, a wait, then a tune over them.
    p = Provider()
    for freq, ticks in [(60, 20), (100, 10), (100, 2), (100, 2), (300, 3), (257, 3)]:
        p.number(2, 0, 3)
        p.number(freq, 0, 33000)
        p.number(ticks + 1, 0, 41)
    p.number(3, 0, 3)
    p.number(113_000_000, 0, 2_000_000_000)
    p.number(0, 0, 3)
    p.string(END_TUNES[0])
    p.number(2, 0, 3)
    p.number(36, 0, 33000)
    p.number(1, 0, 41)
    seeds.append(p.data())
    return seeds


def writes():
    seeds = []
    p = Provider()
    p.number(0, 0, 5)
    p.number(42, 1, 43)
    p.number(79, 1, 80)
    p.number(2, 0, 5)
    p.string(b"xy")
    p.number(3, 0, 5)
    p.string(b"x" * 80)
    p.number(3, 0, 5)
    p.string(b"")
    seeds.append(p.data())
    p = Provider()
    p.number(0, 0, 5)
    p.number(43, 1, 43)
    p.number(1, 1, 80)
    p.number(4, 0, 5)
    p.number(100, 0, 4000)
    p.number(ord("w"), 32, 126)
    p.number(0, 0, 1)
    seeds.append(p.data())
    p = Provider()
    p.number(1, 0, 5)
    p.number(14, 0, 15)
    p.number(12, 0, 15)
    p.number(0, 0, 5)
    p.number(6, 1, 43)
    p.number(3, 1, 80)
    p.number(3, 0, 5)
    p.string(b"TOPICS: Cool Dads / Cooking / The Apocalypse")
    p.number(4, 0, 5)
    p.number(3500, 0, 4000)
    p.number(ord("z"), 32, 126)
    p.number(1, 0, 1)
    p.number(5, 0, 5)
    p.number(2, 0, 5)
    p.string(b"THE ")
    seeds.append(p.data())
    return seeds


def lines():
    def seed(row, col, number, prompt, keys):
        return bytes([row - 1, col - 1, (1 if number else 0) | (prompt << 1)]) + keys

    run = lambda n, ch: bytes([12, n - 1, ord(ch) - 32])
    return [
        seed(1, 1, False, 0, b"a\n"),
        seed(10, 1, False, 1, b"  b  \n"),
        seed(42, 1, False, 0, b"\"a, b\"  \n\" c \"\n\"open\n"),
        seed(20, 70, False, 2, b"a,b\nok\n"),
        seed(42, 79, False, 3, run(256, "a") + run(44, "b") + b"\x06\x03X\x07\x08d\n"),
        seed(5, 5, False, 0, b"abc\x04\x04X\x03Y\x06\x02\x05Z\x01\n"),
        seed(42, 40, False, 0, b"typed then\x0b\n"),
        seed(3, 1, True, 0, b"138\n"),
        seed(41, 60, True, 2, b"1e40\nthree\n - 2.5 \n"),
        seed(30, 1, True, 0, b"\n1 3 8\n+.5\n5.\n1E-2\n"),
        seed(42, 1, True, 1, b"1,2\n0x10\ninf\n" + run(255, "9") + b"\n"),
        seed(12, 12, False, 0, bytes([0x80 | ord("q"), 0x80 | 10]) + b"x\x09y\n"),
        seed(43, 70, False, 0, b"abc" + run(100, "x") + b"\x06\x02\n,\nok\n"),
    ]


def numbers():
    return [s.encode() for s in [
        "3", " - 2.5 ", "+.5", "1e2", "1E-2", "138.000001", "", "1 3 8", "5.", "three", ".",
        "1e", "1,2", "--1", "0x10", "inf", "nan", "1e40", "-1e39", "3.4028235e38",
        "3.4028236e38", "1e-46", "0.000000000000000000000000000000000000000000001", "4 .5 e 1",
        "1d2", "\t1",
    ]]


if __name__ == "__main__":
    write("fuzz_tune", tunes())
    write("fuzz_write_text", writes())
    write("fuzz_line_editor", lines())
    write("fuzz_parse_number", numbers())
