#!/usr/bin/python3
"""Makes the release zip vorenta-VERSION-win64.zip from the built programs
and the texts in release/: the files a Windows user unpacks into a folder of
their own (no folder inside the zip), with SHA256SUMS beside them.

Texts are written for Windows: CR LF line ends; 使用说明.txt and Vorenta.ini
as UTF-8 with a byte-order mark (so that Notepad shows the Chinese whatever
the system's code page); 新建账本.cmd in code page 936, which it switches
cmd.exe to before its first Chinese line. The names are stored as UTF-8 and
marked so, and every entry has the time of the last commit, so that the same
sources give the same zip.

Usage: make-release-zip.py --out DIR --vorenta EXE --udbtool EXE [--strip STRIP]
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RELEASE = os.path.join(SOURCE, "release")
BOM = "\ufeff"


def windows_text(name, encoding, bom):
    with open(os.path.join(RELEASE, name), encoding="utf-8") as f:
        text = f.read()
    if "\r" in text:
        sys.exit(f"{name}: keep it with LF line ends in the repository; the zip gets CR LF")
    return ((BOM if bom else "") + text.replace("\n", "\r\n")).encode(encoding)


def batch_file(name):
    data = windows_text(name, "gbk", bom=False)
    # Until cmd has switched to code page 936 it may read a GBK character's
    # second byte as ASCII; '|' and '^' among them would run or escape
    # something. None may stand anywhere, then.
    for bad in b"|^":
        if bad in data:
            sys.exit(f"{name}: the byte {chr(bad)!r} must not appear in it (as GBK)")
    return data


def program(path, strip):
    if not strip:
        with open(path, "rb") as f:
            return f.read()
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, "stripped.exe")
        subprocess.run([strip, "-o", stripped, path], check=True)
        with open(stripped, "rb") as f:
            return f.read()


def commit_time():
    try:
        out = subprocess.run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"],
                             check=True, capture_output=True, text=True).stdout.strip()
        return int(out)
    except (OSError, subprocess.CalledProcessError, ValueError):
        return int(time.time())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--vorenta", required=True)
    parser.add_argument("--udbtool", required=True)
    parser.add_argument("--strip")
    args = parser.parse_args()

    with open(os.path.join(SOURCE, "VERSION"), encoding="ascii") as f:
        version = f.readline().strip()
    files = {
        "vorenta.exe": program(args.vorenta, args.strip),
        "udbtool.exe": program(args.udbtool, args.strip),
        "Vorenta.ini": windows_text("Vorenta.ini", "utf-8", bom=True),
        "新建账本.cmd": batch_file("新建账本.cmd"),
        "使用说明.txt": windows_text("使用说明.txt", "utf-8", bom=True),
    }
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in files.items())
    files["SHA256SUMS"] = sums.encode("utf-8")

    os.makedirs(args.out, exist_ok=True)
    zip_path = os.path.join(args.out, f"vorenta-{version}-win64.zip")
    stamp = time.gmtime(commit_time())[:6]
    partial = zip_path + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in files.items():
            entry = zipfile.ZipInfo(name, date_time=stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            # Made on Unix, with the usual permissions: unzip takes the
            # UTF-8 flag of an entry made on MS-DOS for a code page 437 name.
            entry.create_system = 3
            entry.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
            z.writestr(entry, data)
    os.replace(partial, zip_path)
    print(zip_path)


if __name__ == "__main__":
    main()
