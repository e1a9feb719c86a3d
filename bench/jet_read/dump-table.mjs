#!/usr/bin/env node
// One table of a Jet file in jetcheck's canonical form, read with mdb-reader:
// what ../shared/tools/jetcheck/dump.mjs does, for a single table. Run from a
// copy of jetcheck (it imports canon.mjs and mdb-reader from there).
// usage: node dump-table.mjs FILE.mdb TABLE [PASSWORD]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";
import {
  serialise, canonType, canonInt, canonFloat, canonDouble, canonDecimal,
  canonHex, canonGuid, isoFromJetMs, jetMsFromLinearMs,
} from "./canon.mjs";

const [file, name, password] = process.argv.slice(2);
const EPOCH_MS = 25569 * 86400000;
function normalise(type, v) {
  if (v === null || v === undefined) return null;
  switch (type) {
    case "boolean": return Boolean(v);
    case "byte": case "integer": case "long": return canonInt(v);
    case "float": return canonFloat(v);
    case "double": return canonDouble(v);
    case "currency": case "numeric": return canonDecimal(v);
    case "datetime": return isoFromJetMs(jetMsFromLinearMs(v.getTime() + EPOCH_MS));
    case "binary": case "ole": return canonHex(v);
    case "text": case "memo": return String(v);
    case "repid": return canonGuid(v);
    default: return String(v);
  }
}
const reader = new MDBReader(readFileSync(file), password === undefined ? {} : { password });
const t = reader.getTable(name);
const cols = t.getColumns();
process.stdout.write(serialise([{
  name,
  columns: cols.map((c) => ({ name: c.name, type: canonType(c.type) })),
  rows: t.getData().map((row) => cols.map((c) => normalise(c.type, row[c.name]))),
}]));
