#!/usr/bin/python3
"""udbtool export and import as a user runs them, natively or udbtool.exe
through Wine: the cards read by an independent reader (vobject) and listed
by an address book (khard) from a folder of one card per file, the CSV by
Python's csv module, each compared field by field with the book's dump; the
UIDs stable per book and different between books; 编号 order; a round trip
into new books, and export, import, export a fixed point; the files of the
programs people use (contacts/, one per dialect or layout) imported; the
errors with their line numbers, leaving the book as it was, and
--skip-invalid.

Usage: records_cli_test.py [RUNNER] UDBTOOL
"""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import uuid

import vobject

from cli_checks import check, failures, read

TOOL = sys.argv[1:]
CONTACTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "contacts")
COLUMNS = ["编号", "分类", "姓名", "QQ", "手机", "电话", "传真", "地址", "邮箱", "主页", "备注"]
INSERT = ("insert into data (分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注) "
          "values (?,?,?,?,?,?,?,?,?,?)")

# The records, 分类 to 备注: each catches a fault of its own.
SAMPLES = [
    # Chinese text long enough to fold across several lines, in every field.
    ["网站帐号", "欧阳明月", "123456789", "13800138000", "010-62345678", "010-62345679",
     "北京市海淀区中关村南大街五号院三号楼二单元一千二百零一室（靠近地铁站）", "ouyang@example.cn",
     "http://www.example.cn/主页/索引.html", "一" * 40 + "二" * 40],
    # Notes over several lines, with commas, semicolons, backslashes and quotes.
    ["朋友", "张三", "", "", "", "", "", "", "",
     '第一行, 有逗号\r\n第二行; 有分号\r\n\\ 反斜杠 "引号" \\n 不是换行\r\n'],
    # Only the two fields that must be filled; every other one empty.
    ["同事", "李四", "", "", "", "", "", "", "", ""],
    # Quotes, a comma in a category, and texts a spreadsheet would run.
    ['银行,帐号', 'O"Brien "Bob"', "=1+2", "+86 139 0000 0000", "-", "@x",
     "'quoted a,b;c", "x@y.z", "http://x.cn/a,b;c?q=1", "=HYPERLINK(\"http://evil\")"],
    # A four-byte character (and many three-byte ones) across the fold.
    ["游戏帐号", "😀" * 30, "", "", "", "", "", "", "", "🎉中" * 50],
]


def run(*args):
    """The exit status and the output (Wine's runner merges stderr into it)."""
    p = subprocess.run(TOOL + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout


def run_ok(*args):
    code, out = run(*args)
    if code != 0:
        raise SystemExit("udbtool %s failed (%d): %s" % (args[0], code, out.decode("utf-8", "replace")))
    return out


def records(book):
    """The rows of data as the dump shows them, each a dict by column name."""
    dump = json.loads(run_ok("dump", book, "--table", "data").decode("utf-8"))
    table = dump["tables"][0]
    names = [c["name"] for c in table["columns"]]
    return [{n: ("" if v is None else str(v)) for n, v in zip(names, row)} for row in table["rows"]]


def without_key(rows):
    return [[r[c] for c in COLUMNS[1:]] for r in rows]


def new_book(folder, name):
    path = os.path.join(folder, name)
    run_ok("create", path, "--password", "pw")
    return path


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))


def check_card(name, card, row):
    def values(prop):
        return [c.value for c in card.contents.get(prop, [])]

    def expect(prop, field, transform=lambda v: v):
        got = values(prop)
        check("%s %s" % (name, prop), [transform(row[field])] if row[field] else [], got)

    check(name + " FN", [row["姓名"]], values("fn"))
    expect("categories", "分类", lambda v: [v])
    expect("x-qq", "QQ")
    expect("impp", "QQ", lambda v: "x-apple:" + v)
    if row["QQ"]:
        check(name + " IMPP service type", ["QQ"], card.impp.params.get("X-SERVICE-TYPE"))
    phones = {t: [tel.value for tel in card.contents.get("tel", []) if tel.params["TYPE"] == [t]]
              for t in ("cell", "voice", "fax")}
    for kind, field in (("cell", "手机"), ("voice", "电话"), ("fax", "传真")):
        check("%s TEL %s" % (name, kind), [row[field]] if row[field] else [], phones[kind])
    expect("adr", "地址", lambda v: vobject.vcard.Address(street=v))
    expect("email", "邮箱")
    expect("url", "主页")
    expect("note", "备注", lambda v: v.replace("\r\n", "\n"))
    expect("x-vorenta-id", "编号")


def check_vcard_export(folder, book, rows):
    path = os.path.join(folder, "all.vcf")
    run_ok("export", book, "--format", "vcard", "--out", path)
    data = read(path)
    check("vCard to standard output is the --out file", data, run_ok("export", book, "--format", "vcard"))
    lines = data.split(b"\r\n")
    check("every line ends in CR LF", b"", lines[-1])
    check("no bare LF", [], [l for l in lines if b"\n" in l])
    check("no line over 75 octets", [], [l for l in lines if len(l) > 75])
    broken = []
    for l in lines:
        try:
            l.decode("utf-8")
        except UnicodeDecodeError:
            broken.append(l)
    check("no fold inside a UTF-8 sequence", [], broken)
    check("Chinese text folds across lines", True, sum(1 for l in lines if l.startswith(b" ")) > 5)
    cards = list(vobject.readComponents(data.decode("utf-8")))
    check("one card per record", len(rows), len(cards))
    for i, (card, row) in enumerate(zip(cards, rows)):
        check_card("card %d" % (i + 1), card, row)
    return path


def spreadsheet_text(v):
    return "'" + v if v[:1] in ("=", "+", "-", "@", "\t", "\r", "'") else v


def check_csv_export(folder, book, rows):
    path = os.path.join(folder, "all.csv")
    run_ok("export", book, "--format", "csv", "--bom", "--out", path)
    data = read(path)
    check("--bom writes a byte-order mark", b"\xef\xbb\xbf", data[:3])
    plain = run_ok("export", book, "--format", "csv")
    check("without --bom, the same text without it", data[3:], plain)
    table = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))
    check("header line", COLUMNS, table[0])
    check("one line per record", len(rows), len(table) - 1)
    for i, (line, row) in enumerate(zip(table[1:], rows)):
        check("CSV line %d" % (i + 2), [spreadsheet_text(row[c]) for c in COLUMNS], line)
    check("lines end in CR LF", True, data.endswith(b"\r\n"))
    return path


def check_round_trips(folder, rows, vcf, csv_path):
    for fmt, path in (("vcard", vcf), ("csv", csv_path)):
        book = new_book(folder, "trip-%s.udb" % fmt)
        out = run_ok("import", book, "--format", fmt, path)
        check("import %s says how many" % fmt, "%d records added" % len(rows), out.decode().strip())
        check("export, import (%s) and dump give the same records" % fmt, without_key(rows),
              without_key(records(book)))


def check_refused(folder, name, fmt, text, message, path=None):
    """An import of `text` (or of the file `path`) that must fail with
    `message` and change nothing."""
    book = os.path.join(folder, "refuse.udb")
    if not os.path.exists(book):
        new_book(folder, "refuse.udb")
        run_ok("sql", book, INSERT, *SAMPLES[2])
    before = records(book)
    if path is None:
        path = os.path.join(folder, "in." + fmt)
        write(path, text)
    code, out = run("import", book, "--format", fmt, path)
    text = out.decode("utf-8", "replace")
    check(name + ": exit status 1", 1, code)
    for m in [message] if isinstance(message, str) else message:
        check(name + ": message " + m, True, m in text)
    check(name + ": says nothing was imported", True, "nothing was imported" in text)
    check(name + ": the book is unchanged", before, records(book))


def card(*lines):
    return "BEGIN:VCARD\r\nVERSION:4.0\r\n" + "".join(l + "\r\n" for l in lines) + "END:VCARD\r\n"


def check_import_errors(folder):
    good = card("FN:王五", "CATEGORIES:朋友")
    check_refused(folder, "a card without a name", "vcard",
                  good + card("CATEGORIES:朋友", "NOTE:x"), "line 6: a card without a name (FN, N, ORG, EMAIL or TEL)")
    check_refused(folder, "cards without a category, each named", "vcard",
                  good + good + card("FN:赵六") + card("FN:钱七", "CATEGORIES:"),
                  ["line 11: a card without a category (CATEGORIES; or give --category)",
                   "line 15: a card without a category (CATEGORIES; or give --category)"])
    check_refused(folder, "a line that is not a vCard line", "vcard",
                  good + "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:x\r\nnonsense\r\nEND:VCARD\r\n",
                  "line 9: not a vCard line")
    check_refused(folder, "a card without END", "vcard", good + "BEGIN:VCARD\r\nFN:x\r\n",
                  "line 6: the card that begins here has no END:VCARD")
    long_category = "类" * 300
    check_refused(folder, "a text too long for its column (after good records)", "vcard",
                  good + good + card("FN:x", "CATEGORIES:" + long_category),
                  "第14行: 分类太长(300个字符), 最多255个字符.")
    header = ",".join(COLUMNS) + "\r\n"
    row = "1,朋友,王五,,,,,,,,\r\n"
    check_refused(folder, "a CSV line with a field too many", "csv", header + row + row + "1,朋友,王五,,,,,,,,,x\r\n",
                  "line 4: 12 fields where the header has 11")
    check_refused(folder, "a CSV quote that never closes", "csv", header + row + ',朋友,"王五\r\n,,,,,,,,\r\n',
                  "line 3: the quoted field that begins here has no closing quote")
    check_refused(folder, "a CSV record without a name", "csv", header + row + '2,朋友,"",,,,,,,,\r\n',
                  "line 3: a record without 姓名")
    check_refused(folder, "a CSV header with an unknown column", "csv", "分类,姓名,生日\r\n朋友,王五,1月\r\n",
                  "line 1: unknown column '生日'")
    book = os.path.join(folder, "refuse.udb")
    path = os.path.join(folder, "gbk.csv")
    with open(path, "wb") as f:
        f.write((header + row).encode("gbk"))
    code, out = run("import", book, "--format", "csv", "--encoding", "utf-8", path)
    check("a file in GBK read as UTF-8: exit status 1", 1, code)
    check("a file in GBK read as UTF-8: message", True, b"line 1: the text is not UTF-8" in out)
    with open(path, "wb") as f:
        f.write((header + row).encode("utf-16"))
    check_refused(folder, "a CSV file in UTF-16 (a spreadsheet's Unicode text)", "csv", None,
                  "line 1: the file is UTF-16 text, which is not read (save it as UTF-8)",
                  path=path)
    # A UTF-8 file of Google's layout with one Latin-1 byte: not UTF-8, so
    # read as GB18030, where that byte is nothing; every Chinese name came in
    # garbled before, with exit status 0.
    with open(path, "wb") as f:
        f.write("Name,Notes,Group Membership\r\n张三,北京,朋友\r\n".encode("utf-8") + b"Jos\xe9,x,y\r\n")
    check_refused(folder, "a UTF-8 file with a stray Latin-1 byte", "csv", None,
                  "line 3: the text is not GB18030 (save the file as UTF-8)", path=path)
    check("import without IN exits 2", 2, run("import", book, "--format", "csv")[0])

    # A phone's vCard 2.1 export: quoted-printable, no categories.
    phone = os.path.join(folder, "phone.vcf")
    write(phone, "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=AD=99;=E4=B8=83\r\n"
                 "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=AD=99=E4=B8=83\r\n"
                 "TEL;CELL:13900000000\r\nEND:VCARD\r\n")
    book = new_book(folder, "phone.udb")
    code, out = run("import", book, "--format", "vcard", phone)
    check("a phone's cards without a category are refused", (1, True),
          (code, b"line 1: a card without a category (CATEGORIES" in out))
    run_ok("import", book, "--format", "vcard", phone, "--category", "手机联系人")
    check("--category gives them one", [["手机联系人", "孙七", "", "13900000000", "", "", "", "", "", ""]],
          without_key(records(book)))


def check_export_errors(folder, book):
    for args in (["export", book], ["export", book, "--format", "xml"],
                 ["export", book, "--format", "vcard", "--bom"]):
        check("bad usage %s exits 2" % " ".join(args[2:]), 2, run(*args)[0])
    before = read(book)
    check("--out naming the book itself exits 2", 2,
          run("export", book, "--format", "csv", "--out", book)[0])
    check("and leaves the book alone", before, read(book))
    code, out = run("export", book, "--format", "csv", "--db-password", "wrong")
    check("wrong database password exits 1", 1, code)
    check("wrong database password message", True, b"Not a valid password." in out)
    kept = os.path.join(folder, "kept.vcf")
    write(kept, "an earlier export")
    code, out = run("export", book, "--format", "vcard", "--db-password", "wrong", "--out", kept)
    check("a failed export --out exits 1", 1, code)
    check("and leaves the file that was there", b"an earlier export", read(kept))
    check("and nothing beside it", ["kept.vcf"], [n for n in os.listdir(folder) if n.startswith("kept")])

def row(*fields):
    """分类 to 备注, the fields not given empty."""
    return list(fields) + [""] * (10 - len(fields))


def fields(**named):
    out = dict.fromkeys(COLUMNS[1:], "")
    out.update({k.replace("_", ""): v for k, v in named.items()})
    return [out[c] for c in COLUMNS[1:]]


# Each program's file as it writes it, and what the book holds after
# `import --category 导入`: (file, format, the records, a notice on stderr).
DIALECTS = [
    ("outlook2007.vcf", "vcard", [fields(分类="导入", 姓名="José Müller", 手机="(425) 555-0101",
                                         电话="(425) 555-0100", 传真="(425) 555-0102",
                                         地址="1 Microsoft Way, Redmond, WA, 98052, USA",
                                         邮箱="jose@contoso.com", 主页="http://www.contoso.com",
                                         备注="Met at the “Expo” – call back")], None),
    ("phone21.vcf", "vcard", [fields(分类="导入", 姓名="王小明", 手机="13800138000",
                                     电话="010-88886666", 备注="大学同学，在北京"),
                              fields(分类="导入", 姓名="Anna Smith", 手机="+44 7700 900123")], None),
    ("android.vcf", "vcard", [
        fields(分类="导入", 姓名="only.mail@example.com", 邮箱="only.mail@example.com"),
        fields(分类="导入", 姓名="李雷", 手机="139 1111 2222"),
        fields(分类="导入", 姓名="second.mail@example.com", 邮箱="second.mail@example.com"),
        fields(分类="导入", 姓名="韩梅梅", 手机="139 3333 4444", 邮箱="hmm@example.cn"),
        fields(分类="导入", 姓名="10086", 手机="10086"),
        fields(分类="导入", 姓名="Tom")], None),
    ("iphone.vcf", "vcard", [fields(分类="导入", 姓名="赵六", QQ="12345678",
                                    手机="+86 139 0000 1111", 电话="+86 21 5555 0000",
                                    地址="徐汇区漕溪北路88号, 上海, 200030, 中国",
                                    主页="https://example.cn/zhao")], None),
    ("gmail.vcf", "vcard", [fields(分类="朋友", 姓名="Wang Fang", 手机="+86 138 1234 5678",
                                   邮箱="fang@gmail.com, fang@work.cn",
                                   备注='She said "call me after 6", not before.\r\nBirthday in May.')],
     None),
    ("macos.vcf", "vcard", [fields(
        分类="导入", 姓名="Chen Jing",
        地址="Flat 3, 25 Xinyuan South Road, Dongzhimen Outer Street, Chaoyang District, Beijing, "
             "100027, China",
        备注='Prefers "Jing"; tea, not coffee.\r\n'
             "地址: Tower A, 1 Jianguomenwai Avenue, Chaoyang District, Beijing, 100004, China\r\n"
             "地址: No. 8 Building, Zhongguancun Software Park, 8 Dongbeiwang West Road, Haidian "
             "District, Beijing, 100193, China\r\n"
             "地址: Room 905, Block B, Wangjing SOHO, 1 Futong East Street, Chaoyang District, "
             "Beijing, 100102, China")], None),
    ("google.csv", "csv", [fields(分类="同事", 姓名="周杰", 手机="139 5555 6666",
                                  传真="010-6666 7777", 地址="北京市朝阳区建国路1号",
                                  邮箱="zhou@example.cn, zj@example.com", 备注="老同事, 爱打球"),
                           fields(分类="导入", 姓名="Mary Major", 电话="+1 202 555 0199",
                                  邮箱="mary@example.com", 主页="http://mary.example.com")], None),
    ("outlook.csv", "csv", [fields(分类="客户, 供应商", 姓名="孙明", 手机="136 0000 9999",
                                   电话="0755-8888 0000", 传真="0755-8888 0001",
                                   地址="科技园路2号, 深圳, 广东, 518057, 中国",
                                   邮箱="sunming@example.cn", 主页="http://xingchen.example.cn",
                                   备注="常用\r\n周一联系")], "not UTF-8; read as GB18030"),
    ("spreadsheet-gbk.csv", "csv", [fields(分类="朋友", 姓名="刘洋", QQ="88889999",
                                           手机="137 0000 1234", 地址="广州市天河区; 体育西路",
                                           备注="球友")], "not UTF-8; read as GB18030"),
]


def check_dialects(folder):
    for name, fmt, expected, notice in DIALECTS:
        book = new_book(folder, "dialect-" + name + ".udb")
        code, out = run("import", book, "--format", fmt, os.path.join(CONTACTS, name),
                        "--category", "导入")
        said = out.decode("utf-8", "replace")
        check("%s: imported" % name, (0, "%d record%s added" % (len(expected), "s" * (len(expected) > 1))),
              (code, said.strip().splitlines()[-1] if said.strip() else ""))
        check("%s: the records" % name, expected, without_key(records(book)))
        check("%s: notice" % name, notice is not None, notice is not None and notice in said)
    # Told which code page, the file is read so and nothing is said.
    book = new_book(folder, "dialect-told.udb")
    out = run_ok("import", book, "--format", "csv", "--encoding", "gb18030",
                 os.path.join(CONTACTS, "spreadsheet-gbk.csv"))
    check("--encoding gb18030: no notice", b"1 record added\n", out)
    check("--encoding gb18030: the record", DIALECTS[-1][2], without_key(records(book)))


def check_skip_invalid(folder):
    good = card("FN:好", "CATEGORIES:朋友")
    text = (good + card("CATEGORIES:朋友", "NOTE:无名") + good +
            card("FN:长", "CATEGORIES:朋友", "ADR:;;" + "址" * 300 + ";;;;") +
            card("FN;CHARSET=BIG5:x", "CATEGORIES:朋友"))
    path = os.path.join(folder, "mixed.vcf")
    write(path, text)
    problems = ["line 6: a card without a name", "第20行: 地址太长(300个字符), 最多255个字符.",
                "line 24: FN is in the character set BIG5"]
    book = new_book(folder, "skip.udb")
    code, out = run("import", book, "--format", "vcard", path)
    said = out.decode("utf-8", "replace")
    check("without --skip-invalid: exit 1, nothing added", (1, []), (code, records(book)))
    for p in problems:
        check("without --skip-invalid: names " + p, True, p in said)
    code, out = run("import", book, "--format", "vcard", path, "--skip-invalid")
    said = out.decode("utf-8", "replace")
    check("--skip-invalid: exit 0, the good cards added", (0, [row("朋友", "好")] * 2),
          (code, without_key(records(book))))
    check("--skip-invalid: says so", True, "2 records added, 3 refused" in said)
    for p in problems:
        check("--skip-invalid: lists " + p, True, p in said)
    write(path, card("CATEGORIES:朋友"))
    code, out = run("import", book, "--format", "vcard", path, "--skip-invalid")
    check("--skip-invalid with no good card: exit 1", 1, code)
    check("and the book as it was", 2, len(records(book)))


def cards_of(data):
    return list(vobject.readComponents(data.decode("utf-8")))


def uids(data):
    return [c.uid.value for c in cards_of(data)]


def check_identity_and_order(folder, book):
    """UID and REV on every card; UIDs the same across exports and a
    compaction, other in another book; cards and lines in 编号 order."""
    first = run_ok("export", book, "--format", "vcard")
    check("the same book exports the same cards", first, run_ok("export", book, "--format", "vcard"))
    ids = uids(first)
    check("every card has a UID of its own", len(cards_of(first)), len(set(ids)))
    check("the UIDs are name-based UUIDs", True,
          all(i.startswith("urn:uuid:") and uuid.UUID(i[9:]).version == 5 for i in ids))
    check("every card has a REV", True,
          all(re.fullmatch(r"\d{8}T\d{6}Z", c.rev.value) for c in cards_of(first)))
    compacted = os.path.join(folder, "compacted.udb")
    run_ok("compact", book, compacted)
    check("a compacted copy keeps the UIDs", ids, uids(run_ok("export", compacted, "--format", "vcard")))
    other = new_book(folder, "other.udb")
    for r in without_key(records(book)):
        run_ok("sql", other, INSERT, *r)
    check("another book with the same records has other UIDs", set(),
          set(ids) & set(uids(run_ok("export", other, "--format", "vcard"))))
    keys = [int(c.contents["x-vorenta-id"][0].value) for c in cards_of(first)]
    check("cards in 编号 order", sorted(keys), keys)
    lines = list(csv.reader(io.StringIO(run_ok("export", book, "--format", "csv").decode(), newline="")))
    check("CSV lines in 编号 order", sorted(keys), [int(l[0]) for l in lines[1:]])
    check("the table holds them out of that order", True,
          [int(r["编号"]) for r in records(book)] != sorted(keys))


def check_khard(folder, data):
    """khard lists every exported contact from a folder of one card per file."""
    if not shutil.which("khard"):
        check("khard is installed", True, False)
        return
    cards = os.path.join(folder, "khard-cards")
    os.mkdir(cards)
    parts = [p + b"END:VCARD\r\n" for p in data.split(b"END:VCARD\r\n") if p.strip()]
    for i, part in enumerate(parts):
        with open(os.path.join(cards, "%d.vcf" % i), "wb") as f:
            f.write(part)
    config = os.path.join(folder, "khard.conf")
    with open(config, "w") as f:
        f.write("[addressbooks]\n[[book]]\npath = %s\n\n[general]\ndefault_action = list\n"
                "editor = vi\nmerge_editor = vimdiff\n\n[contact table]\nshow_uids = yes\n\n"
                "[vcard]\nskip_unparsable = no\n" % cards)
    p = subprocess.run(["khard", "-c", config, "list", "--parsable"], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=dict(os.environ, HOME=folder))
    listed = sorted(tuple(l.split("\t")[:2]) for l in p.stdout.decode().splitlines())
    want = sorted((c.uid.value, c.fn.value) for c in cards_of(data))
    check("khard lists every contact by UID and name", (0, want), (p.returncode, listed))
    if p.returncode:
        print(p.stderr.decode("utf-8", "replace"))


def without_stamps(data):
    return re.sub(rb"(UID|REV):[^\r]*\r\n", b"", data)


def check_fixed_point(folder, vcf, csv_path):
    """export, import, export: once in a book of its own, the cards and the
    lines come out as they went in (but for the book's own UIDs and REV)."""
    for fmt, path in (("vcard", vcf), ("csv", csv_path)):
        exports = []
        for step in range(2):
            book = new_book(folder, "fixed-%s-%d.udb" % (fmt, step))
            run_ok("import", book, "--format", fmt, path)
            path = os.path.join(folder, "fixed-%s-%d.out" % (fmt, step))
            run_ok("export", book, "--format", fmt, "--out", path)
            exports.append(without_stamps(read(path)))
        check("export, import, export is a fixed point (%s)" % fmt, exports[0], exports[1])



def main():
    with tempfile.TemporaryDirectory() as folder:
        book = new_book(folder, "book.udb")
        for s in SAMPLES[:2]:
            run_ok("sql", book, INSERT, *s)
        # A gap in the keys: 编号 is never taken from a file, so it cannot travel.
        run_ok("sql", book, INSERT, "临时", "删除我", "", "", "", "", "", "", "", "")
        for s in SAMPLES[2:]:
            run_ok("sql", book, INSERT, *s)
        run_ok("sql", book, "delete from data where 姓名 = ?", "删除我")
        rows = records(book)
        check("the samples are in the book", [s for s in SAMPLES], without_key(rows))
        # A new record takes the room of the deleted one: the table is out of 编号 order.
        run_ok("sql", book, INSERT, "同事", "后来者", "", "", "", "", "", "", "", "")
        rows = sorted(records(book), key=lambda r: int(r["编号"]))
        vcf = check_vcard_export(folder, book, rows)
        csv_path = check_csv_export(folder, book, rows)
        check_identity_and_order(folder, book)
        check_khard(folder, read(vcf))
        check_export_errors(folder, book)
        check_round_trips(folder, rows, vcf, csv_path)
        check_fixed_point(folder, vcf, csv_path)
        check_import_errors(folder)
        check_dialects(folder)
        check_skip_invalid(folder)
    return 1 if failures() else 0


if __name__ == "__main__":
    sys.exit(main())
