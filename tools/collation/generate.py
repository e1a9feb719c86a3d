#!/usr/bin/env python3
"""Derives the General sort order's index codes from the keys Jackcess writes.

Jet 4 keeps no table of its text index codes in a file, so the codes are
learnt from the bytes of index entries: every UTF-16 code unit is written in a
few contexts into a book by Jackcess (JackcessKeys.java), the key bytes are
read back from the book's index pages by our own reader (jet_index_keys), and
each code unit's record is read off its keys. The records are then checked by
encoding every probe text again, random texts of every kind of character among
them, and comparing byte for byte; only then is the table written.

    tools/collation/generate.py --build build/native [--out FILE] [--work DIR]
    tools/collation/generate.py --corpus FILE    (the key test's texts only)

--build: a native build folder holding tools/collation/jet_index_keys.
--out: the table to write (default storage/jet/GeneralSortOrder.inc).
Needs java and javac, Jackcess (VORENTA_SHARED/tools/jackcess) and its two
Debian libraries. Takes about a minute.

What a key holds (after the column's flag byte 0x7F), as the probes show:
  primary codes        one to four bytes a unit, one or two units a character
  01 extras            a byte a unit: 02 plain, more for accents; a combining
                       mark adds its weight to the unit before it (mod 256);
                       trailing bytes up to 02 left off
  [01 01 kana]         a byte per three kana: bits 10, then two bits a kana
                       (10 small, 11 not), trailing 11s left off; then
                       FF 02 80 FF 80 (FF more if unprintables follow)
  [01 unprintables]    per unprintable character: 0x8000 + 4 * (units before
                       it) + 7, big-endian, then its two weight bytes
  00
Trailing spaces are left out of the key; characters with no codes at all add
nothing.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

A, A_ACUTE = 0x61, 0xE1  # 'a' (primary 4A, plain) and 'á' (4A, extra 0E)
SURROGATES = range(0xD800, 0xE000)
KANA_TAIL = b"\xff\x02\x80\xff\x80"


# ---------------------------------------------------------------- running the probes

def classpath(shared):
    jar = os.path.join(shared, "tools", "jackcess", "jackcess-7a3433d.jar")
    return ":".join([jar, "/usr/share/java/commons-lang3.jar",
                     "/usr/share/java/commons-logging.jar"])


def keys_of(texts, work, build, shared):
    """Writes `texts` (tuples of code units) into a book with Jackcess and
    returns {text: key bytes} as the book's index holds them."""
    cp = classpath(shared)
    classes = os.path.join(work, "classes")
    os.makedirs(classes, exist_ok=True)
    subprocess.run(["javac", "-cp", cp, "-d", classes, os.path.join(HERE, "JackcessKeys.java")],
                   check=True)
    listing = os.path.join(work, "texts.txt")
    with open(listing, "w") as out:
        for t in texts:
            out.write(" ".join("%04x" % u for u in t) + "\n")
    book = os.path.join(work, "probes.mdb")
    if os.path.exists(book):
        os.remove(book)
    subprocess.run(["java", "-cp", classes + ":" + cp, "JackcessKeys", "write", book, listing],
                   check=True)
    lister = os.path.join(build, "tools", "collation", "jet_index_keys")
    lines = subprocess.run([lister, book], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    keys = {}
    for line in lines:
        table, _, _, values, key = line.split("\t")
        if table != "k":
            continue
        text = tuple(int(u, 16) for u in values.split()) if values != "null" else ()
        keys[text] = bytes.fromhex(key)
    missing = [t for t in texts if t not in keys]
    if missing:
        sys.exit("no key read back for %d texts, e.g. %s" % (len(missing), missing[0]))
    return keys


# ---------------------------------------------------------------- reading records off keys

TAIL = re.compile(rb"\x01([\x00-\xff]*?)\x0e"           # extras, ending with á's 0E
                  rb"(?:\x01\x01([\x00-\xff]*?)" + re.escape(KANA_TAIL) + rb")?"
                  rb"(?:\xff?\x01\x01?\x01?\x80\x0b([\x00-\xff]{2}))?\x00\Z")


def split_probe(key):
    """A key of 'a' + X + 'á': (primary of X, extras of 'a' X 'á', kana bits
    or None, unprintable weight or None). The primary may hold 00 and 01
    bytes, so the split is the last one that leaves a well-formed rest."""
    assert key[:2] == b"\x7f\x4a", key.hex()
    for end in range(len(key) - 2, 1, -1):
        if key[end:end + 2] != b"\x4a\x01":
            continue
        m = TAIL.match(key, end + 1)
        if m:
            return key[2:end], m.group(1), m.group(2), m.group(3)
    raise ValueError("probe key of unknown form: " + key.hex())


def record_of(key):
    """The record of the code unit X from the key of 'a' X 'á'."""
    primary, extras, kana, unprintable = split_probe(key)
    r = {"P": primary, "X": b"", "mark": None, "U": unprintable, "kana": None}
    if kana is not None:
        assert kana in (b"", b"\xa0"), key.hex()
        r["kana"] = "small" if kana else "normal"
    if primary:
        assert extras[:1] == b"\x02", key.hex()
        r["X"] = extras[1:]
        assert len(r["X"]) >= 1, key.hex()
    else:
        assert len(extras) == 1, key.hex()
        if extras[0] != 2:
            r["mark"] = (extras[0] - 2) & 0xFF
    assert not (primary and unprintable), key.hex()
    return r


def derive(keys):
    records = {}
    for c in range(0x10000):
        if c in SURROGATES:
            continue
        records[c] = record_of(keys[(A, c, A_ACUTE)])
    # A surrogate is written only in a pair: each half is read off pairs with
    # the first high or low half, whose codes are the pair's second unit.
    for c in SURROGATES:
        pair = (c, 0xDC00) if c < 0xDC00 else (0xD800, c)
        r = record_of(keys[(A,) + pair + (A_ACUTE,)])
        assert len(r["P"]) == 4 and len(r["X"]) == 2 and r["U"] is None, hex(c)
        half = 0 if c < 0xDC00 else 1
        records[c] = {"P": r["P"][2 * half:2 * half + 2], "X": r["X"][half:half + 1],
                      "mark": None, "U": None, "kana": r["kana"]}
    return records


# ---------------------------------------------------------------- the encoding, for checking

def encode(records, text):
    units = list(text)
    while units and units[-1] == 0x20:
        units.pop()
    primary, extras, unprintables, bits = bytearray(), [], bytearray(), ""
    kana, count = False, 0
    for c in units:
        r = records[c]
        if r["mark"] is not None:
            if extras:
                extras[-1] = (extras[-1] + r["mark"]) & 0xFF
            else:
                extras.append(r["mark"])
        elif r["P"]:
            primary += r["P"]
            extras += list(r["X"])
        if r["U"] is not None:
            at = 0x8000 + 4 * count + 7
            unprintables += bytes([at >> 8, at & 0xFF]) + r["U"]
        if r["P"]:
            count += len(r["X"])
        if r["kana"]:
            kana = True
            bits += "10" if r["kana"] == "small" else "11"
    while extras and extras[-1] <= 2:
        extras.pop()
    key = bytearray(b"\x7f") + primary + b"\x01" + bytes(extras)
    if kana or unprintables:
        key += b"\x01\x01"
        if kana:
            while bits.endswith("11"):
                bits = bits[:-2]
            for i in range(0, len(bits), 6):
                key.append(int(("10" + bits[i:i + 6]).ljust(8, "0"), 2))
            key += KANA_TAIL + (b"\xff" if unprintables else b"")
        if unprintables:
            key += b"\x01" + unprintables
    return bytes(key + b"\x00")


# ---------------------------------------------------------------- the probes

def probe_texts():
    every = [c for c in range(0x10000) if c not in SURROGATES]
    texts = [(A, c, A_ACUTE) for c in every]
    texts += [(A, h, 0xDC00, A_ACUTE) for h in range(0xD800, 0xDC00)]
    texts += [(A, 0xD800, l, A_ACUTE) for l in range(0xDC00, 0xE000)]
    texts += [(c,) for c in every] + [(c, A_ACUTE) for c in every] + [(A, c) for c in every]
    return [t for t in texts if readable(t)]


def readable(text):
    """Whether the text reads back as written: Jackcess stores a text that
    starts with U+FEFF uncompressed, which every reader takes for the
    compressed form."""
    return len(text) < 2 or text[0] != 0xFEFF


def check_texts(records):
    """Random texts of every kind of character, of every length up to 255."""
    rng = random.Random(24)
    kinds = {"mark": [], "unprintable": [], "kana": [], "none": [], "accented": [], "plain": []}
    for c, r in records.items():
        if c in SURROGATES:
            continue
        if r["mark"] is not None:
            kinds["mark"].append(c)
        elif r["U"] is not None:
            kinds["unprintable"].append(c)
        elif r["kana"]:
            kinds["kana"].append(c)
        elif not r["P"]:
            kinds["none"].append(c)
        elif any(x != 2 for x in r["X"]):
            kinds["accented"].append(c)
        else:
            kinds["plain"].append(c)
    pools = list(kinds.values()) + [[0x20], [0x20], list(range(0x61, 0x7B))]
    return random_texts(rng, pools, [1, 2, 3, 5, 8, 13, 30, 100, 254, 255], 0.03, 30000)


def random_texts(rng, pools, lengths, pairs, count, texts=()):
    """`count` texts in all (`texts` among them): code units from pools
    chosen at random, a surrogate pair instead with the chance `pairs`."""
    texts = set(texts)
    while len(texts) < count:
        n = rng.choice(lengths)
        t = []
        while len(t) < n:
            if rng.random() < pairs and len(t) + 2 <= n:
                cp = rng.randint(0x10000, 0x10FFFF) - 0x10000
                t += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
            else:
                t.append(rng.choice(rng.choice(pools)))
        if readable(t):
            texts.add(tuple(t))
    return sorted(texts)


def test_corpus():
    """The texts the key test has Jackcess write: every code unit of the BMP
    in runs of 40, and random texts of every kind of character (accents and
    combining marks, kana, unprintables, spaces, surrogate pairs), up to the
    255 characters of a Text column."""
    every = [c for c in range(1, 0x10000) if c not in SURROGATES and c != 0xFEFF]
    texts = {tuple(every[i:i + 40]) for i in range(0, len(every), 40)}
    rng = random.Random(1)
    pools = [range(0x20, 0x7F), range(0xC0, 0x250), range(0x300, 0x370), range(0x370, 0x530),
             range(0x3040, 0x3100), range(0xFF61, 0xFFA0), range(0x4E00, 0x9FA6), range(1, 0x20),
             [0x27, 0x2D, 0x20, 0x20], range(0x1, 0xD800)]
    return random_texts(rng, pools, [1, 2, 5, 12, 40, 254, 255], 0.05, 6000, texts)


# ---------------------------------------------------------------- the table

KINDS = {"ignored": "kIgnored", "units": "kUnits", "mark": "kMark", "unprintable": "kUnprintable"}


def entry_of(r):
    """(kind, flags, length, value, extras) of a record; `value` grows by one
    from a code unit to the next within a run."""
    flags = {None: "0", "normal": "kKana", "small": "kKana | kSmallKana"}[r["kana"]]
    if r["mark"] is not None:
        return ("mark", flags, 0, r["mark"], b"")
    if r["U"] is not None:
        return ("unprintable", flags, 2, int.from_bytes(r["U"], "big"), b"")
    if r["P"]:
        return ("units", flags, len(r["P"]), int.from_bytes(r["P"], "big"), r["X"])
    return ("ignored", flags, 0, 0, b"")


def runs(records):
    out = []
    for c in range(0x10000):
        e = entry_of(records[c])
        if out:
            first, last = out[-1]
            if (e[:3] == last[:3] and e[4] == last[4] and e[0] != "mark" and
                    e[3] == last[3] + (c - first) * (e[0] != "ignored")):
                continue
        out.append((c, e))
    return out


def emit(records, path):
    table = runs(records)
    assert max(len(e[4]) for _, e in table) <= 2
    lines = [
        "// Generated by tools/collation/generate.py; do not edit. The General sort",
        "// order's index codes of every UTF-16 code unit, learnt from the keys that",
        "// Jackcess writes into index pages (see that script) and checked there by",
        "// encoding every probe and %d random texts again, byte for byte." % 30000,
        "//",
        "// One run a line: {first code unit, kind, flags, length, value, units,",
        "// extras}; a run lasts to the next one's first code unit, and its value",
        "// grows by one from a code unit to the next (not for marks and ignored",
        "// ones). kUnits: `length` primary bytes (the value, big-endian) and one",
        "// extra byte a unit; kMark: the weight added to the extra byte before;",
        "// kUnprintable: the two weight bytes.",
    ]
    for first, (kind, flags, length, value, extras) in table:
        xs = ", ".join("0x%02X" % x for x in extras) or "0"
        lines.append("{0x%04X, %s, %s, %d, 0x%X, %d, {%s}}," %
                     (first, KINDS[kind], flags, length, value, len(extras), xs))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return len(table)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build")
    ap.add_argument("--out", default=os.path.join(ROOT, "storage", "jet", "GeneralSortOrder.inc"))
    ap.add_argument("--work")
    ap.add_argument("--corpus", help="only write the key test's texts to this file")
    ap.add_argument("--shared", default=os.environ.get("VORENTA_SHARED",
                                                        os.path.join(ROOT, "..", "shared")))
    args = ap.parse_args()
    if args.corpus:
        with open(args.corpus, "w") as out:
            for t in test_corpus():
                out.write(" ".join("%04x" % u for u in t) + "\n")
        return
    if not args.build:
        ap.error("--build is needed")
    work = args.work or tempfile.mkdtemp(prefix="collation-")
    build = os.path.abspath(args.build)

    probes = probe_texts()
    keys = keys_of(probes, os.path.join(work, "probes"), build, args.shared)
    records = derive(keys)
    checks = check_texts(records)
    keys.update(keys_of(checks, os.path.join(work, "checks"), build, args.shared))

    wrong = [(t, k) for t, k in keys.items() if encode(records, t) != k]
    for t, k in wrong[:20]:
        print("%s\n  Jackcess %s\n  derived  %s" % (" ".join("%04x" % u for u in t), k.hex(),
                                                    encode(records, t).hex()), file=sys.stderr)
    print("%d keys compared, %d differ" % (len(keys), len(wrong)))
    if wrong:
        sys.exit(1)
    print("%d runs written to %s" % (emit(records, args.out), args.out))


if __name__ == "__main__":
    main()
