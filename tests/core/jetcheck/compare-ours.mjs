#!/usr/bin/env node
// Compares udbtool's dumps of one file with the independent readers' dumps.
//
// usage: node compare-ours.mjs OURS_JET OURS_PAGES READER [MDBTOOLS]
//   OURS_JET    udbtool dump (Jet's order: moved rows at their pointer)
//   OURS_PAGES  udbtool dump --order pages (moved rows where they lie)
//   READER      jetcheck's dump.mjs (mdb-reader)
//   MDBTOOLS    jetcheck's mdbtools-dump.sh (optional)
//
// Passes (exit 0) when
//  - OURS_PAGES is byte for byte READER (both list rows as the pages hold them);
//  - OURS_JET has the same tables, columns and, table by table, the same rows;
//    the order may differ only on tables that hold moved rows (where the two
//    orders of our own dumps differ), and there the rows must be the same set;
//  - wherever mdbtools and mdb-reader agree on a value, ours agrees with both.
// Where the two readers disagree, ours must equal mdb-reader's value (judged
// right; see the issue note); each such disagreement is listed, not failed.
// The first difference is printed as table/row/column.
import { readFileSync } from "node:fs";

const [fJet, fPages, fReader, fMdbtools] = process.argv.slice(2);
const text = (f) => readFileSync(f, "utf8");
const load = (f) => JSON.parse(text(f));
let failed = false;
const fail = (msg) => { console.log(`FAIL ${msg}`); failed = true; };

const short = (v) => { const s = JSON.stringify(v); return s.length > 90 ? `${s.slice(0, 87)}...` : s; };

// First difference between two dumps, as table/row/column.
function firstDifference(a, b) {
  const tb = new Map(b.tables.map((t) => [t.name, t]));
  for (const t of a.tables) if (!tb.has(t.name)) return `table ${JSON.stringify(t.name)} only in the first`;
  for (const t of b.tables) if (!a.tables.some((x) => x.name === t.name)) return `table ${JSON.stringify(t.name)} only in the second`;
  for (const ta of a.tables) {
    const tt = tb.get(ta.name);
    const ca = JSON.stringify(ta.columns), cb = JSON.stringify(tt.columns);
    if (ca !== cb) return `table ${ta.name}: columns ${ca} vs ${cb}`;
    const n = Math.max(ta.rows.length, tt.rows.length);
    for (let r = 0; r < n; r++) {
      const ra = ta.rows[r], rb = tt.rows[r];
      if (!ra || !rb) return `table ${ta.name}: row ${r} only in ${ra ? "the first" : "the second"} (${ta.rows.length} vs ${tt.rows.length} rows)`;
      for (let c = 0; c < ta.columns.length; c++)
        if (JSON.stringify(ra[c]) !== JSON.stringify(rb[c]))
          return `table ${ta.name} row ${r} column ${ta.columns[c].name} (${ta.columns[c].type}): ${short(ra[c])} vs ${short(rb[c])}`;
    }
  }
  return "the texts differ in layout only";
}

const ours = load(fJet), pages = load(fPages), reader = load(fReader);

// 1. Page order: byte for byte.
if (text(fPages) !== text(fReader)) fail(`udbtool (--order pages) vs mdb-reader: ${firstDifference(pages, reader)}`);

// 2. Jet order: same tables and columns as mdb-reader; rows equal, or the same
//    set where moved rows reorder a table.
const readerTables = new Map(reader.tables.map((t) => [t.name, t]));
if (JSON.stringify(ours.tables.map((t) => [t.name, t.columns])) !== JSON.stringify(reader.tables.map((t) => [t.name, t.columns]))) {
  fail(`udbtool (Jet order) vs mdb-reader: ${firstDifference(ours, reader)}`);
} else {
  for (const t of ours.tables) {
    const p = readerTables.get(t.name);
    const a = t.rows.map((r) => JSON.stringify(r)), b = p.rows.map((r) => JSON.stringify(r));
    if (a.join("\n") === b.join("\n")) continue;
    const count = new Map();
    for (const r of b) count.set(r, (count.get(r) ?? 0) + 1);
    let extra = -1;
    for (let i = 0; i < a.length && extra < 0; i++) {
      const n = count.get(a[i]) ?? 0;
      if (n === 0) extra = i; else count.set(a[i], n - 1);
    }
    if (extra >= 0) fail(`udbtool (Jet order) vs mdb-reader, table ${t.name}: row ${extra} ${short(t.rows[extra])} is not among mdb-reader's rows`);
    else if (a.length !== b.length) fail(`udbtool (Jet order) vs mdb-reader, table ${t.name}: ${a.length} rows vs ${b.length}`);
    else console.log(`note: table ${t.name} holds moved rows: Jet's order differs from the page order; compared as row sets (${a.length} rows)`);
  }
}

// 3. mdbtools, where it agrees with mdb-reader.
if (fMdbtools) {
  const mt = load(fMdbtools);
  const mtTables = new Map(mt.tables.map((t) => [t.name, t]));
  const disagreements = new Map();
  for (const t of reader.tables) {
    const m = mtTables.get(t.name);
    if (!m) { fail(`mdbtools has no table ${t.name}`); continue; }
    if (JSON.stringify(m.columns) !== JSON.stringify(t.columns)) { fail(`mdbtools: columns of ${t.name} differ`); continue; }
    if (m.rows.length !== t.rows.length) { fail(`mdbtools: ${t.name} has ${m.rows.length} rows, mdb-reader ${t.rows.length}`); continue; }
    const ourRows = pages.tables.find((x) => x.name === t.name)?.rows ?? [];
    for (let r = 0; r < t.rows.length; r++)
      for (let c = 0; c < t.columns.length; c++) {
        const vr = JSON.stringify(t.rows[r][c]), vm = JSON.stringify(m.rows[r][c]);
        const vo = JSON.stringify(ourRows[r]?.[c]);
        if (vr === vm) {
          if (vo !== vr) fail(`udbtool vs both readers: table ${t.name} row ${r} column ${t.columns[c].name}: ${short(ourRows[r]?.[c])} vs ${vr}`);
          continue;
        }
        const key = `${t.columns[c].type}`;
        const list = disagreements.get(key) ?? [];
        list.push(`${t.name}[${r}].${t.columns[c].name}: mdbtools ${short(m.rows[r][c])}, mdb-reader ${short(t.rows[r][c])}, udbtool ${short(ourRows[r]?.[c])}`);
        disagreements.set(key, list);
      }
  }
  for (const [type, list] of disagreements) {
    console.log(`readers disagree on ${list.length} ${type} value(s); udbtool follows mdb-reader:`);
    for (const e of list.slice(0, 3)) console.log(`    ${e}`);
  }
}

if (!failed) console.log("ok: udbtool agrees with mdb-reader" + (fMdbtools ? " (and with mdbtools where the two agree)" : ""));
process.exit(failed ? 1 : 0);
