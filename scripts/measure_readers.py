#!/usr/bin/env python3
"""Counts, per script and per PDF reader, the sample lines that come back exactly.

Each file samples/scripts/NAME.txt (short everyday sentences, one a line) is
converted by quorvel-txt2pdf in Times-Roman and in Courier; its text is read
back with `pdftotext -raw`, `pdftotext`, `mutool draw -F txt` and pdf.js
(tests/pdfjs/text.mjs), and a line counts as exact when a line of the reader's
output equals it once both are NFC-normalised, runs of whitespace are made one
space, and the invisible directional marks that pdftotext puts around
right-to-left words and the punctuation between them (U+200E, U+200F, U+061C,
U+202A to U+202E, U+2066 to U+2069; the samples hold none) are taken out;
--keep-marks keeps them. Each output line is matched once; the page number and
blank lines are simply left unmatched.

Prints a Markdown table: one row per script, one column per reader, each cell
"exact in Times-Roman / exact in Courier" out of the line count. A reader that
is not installed shows as "n/a".

Usage: scripts/measure_readers.py [--cli PATH] [--only NAME,NAME] [--keep-marks] [--mismatches]
Python 3 standard library only.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from collections import Counter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = os.path.join(ROOT, "samples", "scripts")
PDFJS = os.path.join(ROOT, "tests", "pdfjs")
FONTS = ("Times-Roman", "Courier")

# Table order; any other file in samples/scripts comes after these.
ORDER = ["cyrillic", "greek", "armenian", "georgian", "hebrew", "arabic", "persian",
         "devanagari", "bengali", "tamil", "thai", "lao", "chinese", "japanese",
         "korean", "vietnamese", "latin-arabic", "latin-hebrew"]
TITLES = {"latin-arabic": "Latin + Arabic", "latin-hebrew": "Latin + Hebrew"}

DIRECTIONAL_MARKS = re.compile("[\u200e\u200f\u061c\u202a-\u202e\u2066-\u2069]")
KEEP_MARKS = False


def normalise(line):
    line = unicodedata.normalize("NFC", line)
    if not KEEP_MARKS:
        line = DIRECTIONAL_MARKS.sub("", line)
    return re.sub(r"\s+", " ", line).strip()


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (command[0], done.returncode,
                                                   done.stderr.decode("utf-8", "replace").strip()))


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def readers():
    """(column title, function pdf, out -> command) for each reader installed."""
    found = []
    have_pdftotext = shutil.which("pdftotext") is not None
    found.append(("`pdftotext -raw`", have_pdftotext and (lambda pdf, out: ["pdftotext", "-raw", "-enc", "UTF-8", pdf, out])))
    found.append(("`pdftotext`", have_pdftotext and (lambda pdf, out: ["pdftotext", "-enc", "UTF-8", pdf, out])))
    found.append(("`mutool draw -F txt`", shutil.which("mutool") is not None
                  and (lambda pdf, out: ["mutool", "draw", "-q", "-F", "txt", "-o", out, pdf])))
    have_pdfjs = shutil.which("node") is not None and os.path.exists(
        os.path.join(PDFJS, "node_modules", "pdfjs-dist", "package.json"))
    found.append(("pdf.js", have_pdfjs and (lambda pdf, out: ["node", os.path.join(PDFJS, "text.mjs"), pdf, out])))
    return found


def exact_lines(expected, text):
    """How many expected lines a line of the text equals, each text line used once; and the misses."""
    got = Counter(normalise(line) for line in text.replace("\f", "\n").split("\n"))
    exact, missed = 0, []
    for line in expected:
        if got[line] > 0:
            got[line] -= 1
            exact += 1
        else:
            missed.append(line)
    return exact, missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "quorvel-txt2pdf"),
                        help="the converter (default build/quorvel-txt2pdf)")
    parser.add_argument("--only", help="comma-separated sample names (default: every file in samples/scripts)")
    parser.add_argument("--mismatches", action="store_true",
                        help="also print, on standard error, what each reader gave for the lines it missed")
    parser.add_argument("--keep-marks", action="store_true",
                        help="compare with the directional marks that readers add still in")
    args = parser.parse_args()
    global KEEP_MARKS
    KEEP_MARKS = args.keep_marks

    names = [n[:-4] for n in os.listdir(SAMPLES) if n.endswith(".txt")]
    names.sort(key=lambda n: (ORDER.index(n) if n in ORDER else len(ORDER), n))
    if args.only:
        wanted = args.only.split(",")
        unknown = [n for n in wanted if n not in names]
        if unknown:
            sys.exit("no sample for: " + ", ".join(unknown))
        names = [n for n in names if n in wanted]
    if not os.access(args.cli, os.X_OK):
        sys.exit("converter not found: %s (scripts/build.sh builds it)" % args.cli)

    columns = readers()
    rows = []
    totals = [[0, 0] for _ in columns]
    all_lines = 0
    with tempfile.TemporaryDirectory(prefix="measure_readers.") as tmp:
        for name in names:
            source = os.path.join(SAMPLES, name + ".txt")
            expected = [normalise(l) for l in read_text(source).split("\n") if l.strip()]
            cells = [[] for _ in columns]
            for font in FONTS:
                pdf = os.path.join(tmp, "%s-%s.pdf" % (name, font))
                run([args.cli, "-q", "--font", font, "-o", pdf, source])
                for i, (title, command) in enumerate(columns):
                    if not command:
                        continue
                    out = os.path.join(tmp, "%s-%s-%d.txt" % (name, font, i))
                    run(command(pdf, out))
                    text = read_text(out)
                    exact, missed = exact_lines(expected, text)
                    cells[i].append(exact)
                    totals[i][FONTS.index(font)] += exact
                    if args.mismatches and missed:
                        got = [normalise(l) for l in text.replace("\f", "\n").split("\n") if normalise(l)]
                        print("== %s, %s, %s: %d missed" % (name, font, title, len(missed)), file=sys.stderr)
                        for line in missed:
                            print("   want %s" % line, file=sys.stderr)
                        for line in got:
                            if line not in expected:
                                print("   got  %s" % line, file=sys.stderr)
            rows.append((TITLES.get(name, name.capitalize()), len(expected), cells))
            all_lines += len(expected)

    print("| Script | Lines | " + " | ".join(title for title, _ in columns) + " |")
    print("|---|---:|" + "---:|" * len(columns))
    for title, count, cells in rows:
        shown = [" / ".join(str(n) for n in c) if c else "n/a" for c in cells]
        print("| %s | %d | %s |" % (title, count, " | ".join(shown)))
    shown = ["%.0f%% / %.0f%%" % (100.0 * t[0] / all_lines, 100.0 * t[1] / all_lines)
             if command else "n/a" for t, (_, command) in zip(totals, columns)]
    print("| All | %d | %s |" % (all_lines, " | ".join(shown)))


if __name__ == "__main__":
    main()
