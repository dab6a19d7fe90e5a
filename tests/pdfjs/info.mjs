// Writes the document information of a PDF as pdf.js gives it into OUT, a
// "Key: value" line for each of Title, Author, Subject, Keywords and Creator.
// Usage: node info.mjs FILE.pdf OUT.txt
import { readFileSync, writeFileSync } from "node:fs";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

const data = new Uint8Array(readFileSync(process.argv[2]));
const pdf = await getDocument({ data, verbosity: 0 }).promise;
const { info } = await pdf.getMetadata();
let out = "";
for (const key of ["Title", "Author", "Subject", "Keywords", "Creator"]) out += `${key}: ${info[key] ?? ""}\n`;
writeFileSync(process.argv[3], out);
