// Writes every text item of a PDF as pdf.js gives it into OUT, a line each:
// the page, A for an item marked as an artifact or T for text, its left and
// right edges and baseline in points, and its text.
// Usage: node items.mjs FILE.pdf OUT.txt
import { readFileSync, writeFileSync } from "node:fs";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

const data = new Uint8Array(readFileSync(process.argv[2]));
const pdf = await getDocument({ data, verbosity: 0, useSystemFonts: false, disableFontFace: true }).promise;
let out = "";
for (let n = 1; n <= pdf.numPages; n++) {
  const page = await pdf.getPage(n);
  const content = await page.getTextContent({ includeMarkedContent: true });
  const open = [];
  for (const item of content.items) {
    if (item.type === "beginMarkedContent" || item.type === "beginMarkedContentProps") open.push(item.tag);
    else if (item.type === "endMarkedContent") open.pop();
    else if (item.str !== "") {
      const x = item.transform[4];
      const kind = open.includes("Artifact") ? "A" : "T";
      out += `${n}\t${kind}\t${x.toFixed(3)}\t${(x + item.width).toFixed(3)}\t${item.transform[5].toFixed(3)}\t${item.str}\n`;
    }
  }
}
writeFileSync(process.argv[3], out);
