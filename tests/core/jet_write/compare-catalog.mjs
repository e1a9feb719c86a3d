#!/usr/bin/env node
// A compacted copy holds its source's catalog: read with mdb-reader (an
// independent reader), every object of MSysObjects (by type and name, with
// its properties and other fields), the rows of MSysACEs and MSysQueries
// (by the object they belong to), MSysRelationships, and every other table
// with its rows, system tables included. Table identities are pages and may
// change; everything else must be the same.
//
// A table that mdb-reader cannot read (Access's own MSysAccessObjects, whose
// column type it does not know) is compared as udbtool dumps it.
//
// usage: node compare-catalog.mjs JETCHECK_DIR SOURCE COPY PASSWORD UDBTOOL
// Exit status 0 same, 1 different, 2 unreadable.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [jc, sourceFile, copyFile, password, udbtool] = process.argv.slice(2);
const { default: MDBReader } = await import(
  pathToFileURL(path.join(jc, "node_modules/mdb-reader/lib/node/index.js")).href
);

function text(v) {
  if (v === null || v === undefined) return null;
  if (Buffer.isBuffer(v)) return v.toString("hex");
  if (v instanceof Date) return v.toISOString();
  if (typeof v === "bigint") return v.toString();
  return typeof v === "object" ? JSON.stringify(v) : v;
}

function open(file) {
  try {
    return new MDBReader(readFileSync(file), password ? { password } : {});
  } catch (e) {
    process.stderr.write(`compare-catalog: cannot open ${file}: ${e.message}\n`);
    process.exit(2);
  }
}

// Everything the file holds, with catalog identities replaced by the object
// they name, so that two files compare as sets of lines.
function describe(file) {
  const reader = open(file);
  const names = reader.getTableNames({ normalTables: true, systemTables: true, linkedTables: true });
  const rowsOf = (name) => reader.getTable(name).getData();
  const objects = rowsOf("MSysObjects");
  const objectName = new Map(objects.map((o) => [o.Id, `${o.Type}:${o.Name}`]));
  const named = (id) => objectName.get(id) ?? `unknown object ${id}`;
  const lines = [];
  for (const o of objects) {
    const fields = Object.entries(o)
      .filter(([k]) => k !== "Id")
      .map(([k, v]) => [k, k === "ParentId" ? named(v) : text(v)]);
    lines.push(`MSysObjects ${named(o.Id)} ${JSON.stringify(fields)}`);
  }
  for (const name of names) {
    if (name === "MSysObjects") continue;
    const byObject = name === "MSysACEs" || name === "MSysQueries";
    const table = reader.getTable(name);
    let columns;
    try {
      columns = table.getColumns();
    } catch {
      lines.push(...dumpedByUdbtool(file, name));
      continue;
    }
    lines.push(`table ${name} ${JSON.stringify(columns.map((c) => [c.name, c.type]))}`);
    for (const row of table.getData()) {
      const fields = Object.entries(row).map(([k, v]) => [k, byObject && k === "ObjectId" ? named(v) : text(v)]);
      lines.push(`${name} ${JSON.stringify(fields)}`);
    }
  }
  return { lines: lines.sort(), objects: objects.length };
}

function dumpedByUdbtool(file, name) {
  const out = execFileSync(udbtool, ["dump", file, "--table", name, "--db-password", password ?? ""], {
    encoding: "utf8",
    maxBuffer: 1 << 28,
  });
  const [table] = JSON.parse(out).tables;
  return [
    `table ${name} (udbtool) ${JSON.stringify(table.columns)}`,
    ...table.rows.map((r) => `${name} (udbtool) ${JSON.stringify(r)}`),
  ];
}

const source = describe(sourceFile);
const copy = describe(copyFile);
const inCopy = new Map();
for (const l of copy.lines) inCopy.set(l, (inCopy.get(l) ?? 0) + 1);
const missing = [];
for (const l of source.lines) {
  const n = inCopy.get(l) ?? 0;
  if (n === 0) missing.push(l);
  else inCopy.set(l, n - 1);
}
const extra = [...inCopy].filter(([, n]) => n > 0).map(([l]) => l);
if (missing.length || extra.length) {
  console.log(`FAIL ${path.basename(copyFile)}: ${missing.length} lines of the source missing, ${extra.length} extra`);
  for (const l of missing.slice(0, 5)) console.log(`  missing: ${l.slice(0, 300)}`);
  for (const l of extra.slice(0, 5)) console.log(`  extra:   ${l.slice(0, 300)}`);
  process.exit(1);
}
console.log(`ok   ${path.basename(copyFile)}: ${source.objects} catalog objects, ${source.lines.length} lines alike`);
