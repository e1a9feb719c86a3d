#!/usr/bin/python3
"""udbtool's outputs as a user meets them, natively or udbtool.exe through
Wine: every command that prints fails with exit status 1 and a message when
standard output cannot be written (/dev/full, natively: Wine's runner puts
the output through a file of its own); export --out on a disk that fills
part way (a file size limit) leaves the file that was there and no
temporary; what is no regular file is refused at once, a pipe without a
reader too, never waited on.

Usage: output_cli_test.py [RUNNER] UDBTOOL
"""
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile

from cli_checks import check, failures, read

TOOL = sys.argv[1:]
UNDER_WINE = len(TOOL) > 1


def run(*args, stdout=subprocess.PIPE, file_size_limit=None, timeout=120):
    """The exit status and what it said (Wine's runner merges stderr into stdout)."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

    p = subprocess.run(TOOL + list(args), stdout=stdout, stderr=subprocess.PIPE, timeout=timeout,
                       preexec_fn=limit if file_size_limit else None,
                       # A write past the limit is to fail, not to kill the writer.
                       restore_signals=False)
    said = (p.stderr or b"") + (p.stdout if stdout == subprocess.PIPE else b"")
    return p.returncode, said.decode("utf-8", "replace")


def run_ok(*args):
    code, said = run(*args)
    if code != 0:
        raise SystemExit("udbtool %s failed (%d): %s" % (args[0], code, said))
    return said


def check_standard_output_full(book, csv_path):
    printing = [
        ("dump", ["dump", book]),
        ("dump on several threads", ["dump", book, "--threads", "4"]),
        ("export to standard output", ["export", book, "--format", "vcard"]),
        ("export --out /dev/stdout", ["export", book, "--format", "csv", "--out", "/dev/stdout"]),
        ("sql SELECT", ["sql", book, "SELECT * FROM data"]),
        ("sql UPDATE", ["sql", book, "UPDATE data SET 备注 = ? WHERE 编号 = ?", "x", "1"]),
        ("check", ["check", book]),
        ("import", ["import", book, "--format", "csv", csv_path]),
        ("encrypt", ["encrypt", "abc"]),
        ("decrypt", ["decrypt", "0123456789ABCDEF"]),
        ("help", ["--help"]),
    ]
    for name, args in printing:
        with open("/dev/full", "wb") as full:
            code, said = run(*args, stdout=full)
        check(name + " to a full disk: exit status 1", 1, code)
        check(name + " to a full disk: says why", True,
              "cannot write to standard output: No space left on device" in said)


def check_result_file(folder, book):
    old = b"the export that was there before\r\n"
    path = os.path.join(folder, "all.vcf")
    whole = run_ok("export", book, "--format", "vcard").encode("utf-8")
    check("the export is larger than the limit below", True, len(whole) > 8192)

    with open(path, "wb") as f:
        f.write(old)
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    code, said = run("export", book, "--format", "vcard", "--out", path, file_size_limit=8192)
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    check("export --out on a disk that fills: exit status 1", 1, code)
    check("export --out on a disk that fills: names the file", True, "cannot write " + path in said)
    check("export --out on a disk that fills: the old file is whole", old, read(path))
    check("export --out on a disk that fills: no temporary left", ["all.vcf"],
          sorted(n for n in os.listdir(folder) if n.startswith("all.vcf")))

    run_ok("export", book, "--format", "vcard", "--out", path)
    check("export --out replaces the file whole", whole, read(path))
    check("export --out the null device", 0,
          run("export", book, "--format", "vcard", "--out", "NUL" if UNDER_WINE else "/dev/null")[0])

    os.mkdir(os.path.join(folder, "folder.vcf"))
    refused = [("a folder", os.path.join(folder, "folder.vcf"), "it is a folder")]
    if not UNDER_WINE:
        fifo = os.path.join(folder, "pipe.vcf")
        os.mkfifo(fifo)
        refused += [("a pipe nobody reads", fifo, "it is a pipe, a socket or a device"),
                    ("a device", "/dev/zero", "it is a pipe, a socket or a device")]
    else:
        refused += [("a device", "COM1", "it is a pipe, a socket or a device")]
    for name, target, reason in refused:
        try:
            code, said = run("export", book, "--format", "vcard", "--out", target, timeout=60)
        except subprocess.TimeoutExpired:
            code, said = None, "waited for a minute"
        check("export --out " + name + ": refused", 1, code)
        check("export --out " + name + ": says why", True, reason in said)
    if not UNDER_WINE:
        check("the pipe is still a pipe", True, stat.S_ISFIFO(os.stat(fifo).st_mode))


def main():
    with tempfile.TemporaryDirectory() as folder:
        book = os.path.join(folder, "book.udb")
        run_ok("create", book, "--password", "pw")
        csv_path = os.path.join(folder, "in.csv")
        with open(csv_path, "wb") as f:
            f.write("分类,姓名,备注\r\n".encode("utf-8"))
            for i in range(3000):  # over 64 pages: the dump formats it in parts
                f.write(("朋友,联系人%d,%s\r\n" % (i, "备注" * 20)).encode("utf-8"))
        run_ok("import", book, "--format", "csv", csv_path)
        if UNDER_WINE:
            print("skip standard output to /dev/full: Wine's runner puts it through a file")
        else:
            check_standard_output_full(book, csv_path)
        check_result_file(folder, book)
    if failures():
        raise SystemExit("%d check(s) failed" % failures())


main()
