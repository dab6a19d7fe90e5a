// Writes the text of every page of a PDF as pdf.js gives it into OUT: a line
// for each run of text items up to one that ends a line, each page ended by a
// form feed. pdf.js prints its own notes on standard output, hence the file.
// Usage: node text.mjs FILE.pdf OUT.txt
import { readFileSync, writeFileSync } from "node:fs";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

const data = new Uint8Array(readFileSync(process.argv[2]));
const pdf = await getDocument({ data, verbosity: 0, useSystemFonts: false, disableFontFace: true }).promise;
let out = "";
for (let n = 1; n <= pdf.numPages; n++) {
  const page = await pdf.getPage(n);
  const content = await page.getTextContent();
  let line = "";
  for (const item of content.items) {
    line += item.str;
    if (item.hasEOL) {
      out += line + "\n";
      line = "";
    }
  }
  if (line) out += line + "\n";
  out += "\f";
}
writeFileSync(process.argv[3], out);
