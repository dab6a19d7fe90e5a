#!/usr/bin/env python3
"""Tagged and archival documents, read back as their readers read them.

  tagged_test.py CLI SOURCE_ROOT [--pdfa]

Each document must pass pdf_checker.py; Poppler's structure text must hold
every input line once, in order, and nothing of the page numbers, headers or
line numbers; each line of a world sample must carry its script's language;
and a document edited to break each checked clause must fail on it.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdf_checker  # noqa: E402

CLI, ROOT = sys.argv[1], sys.argv[2]
ARCHIVAL = "--pdfa" in sys.argv[3:]
MODE = "--pdfa" if ARCHIVAL else "--tagged"
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def convert(text_path, pdf, *options):
    done = subprocess.run([CLI, "-q", MODE, *options, "-o", pdf, text_path], capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"{text_path} {options}: exit {done.returncode}: {done.stderr}")
        return False
    return True


def check(pdf, what):
    checker = pdf_checker.Checker(pdf_checker.Document(pdf))
    checker.tagged()
    if ARCHIVAL:
        checker.archival()
    for line in checker.broken:
        fail(f"{what}: {line}")
    return checker


def structure_text(pdf):
    """Poppler's structure text: the strings of each P, joined, in order."""
    printed = subprocess.run(["pdfinfo", "-struct-text", pdf], capture_output=True, text=True).stdout
    paragraphs = []
    for line in printed.splitlines():
        if line.strip().startswith("P ("):
            paragraphs.append("")
        else:
            found = re.match(r'\s*"(.*)"$', line)
            if found and paragraphs:
                paragraphs[-1] += found.group(1)
    return paragraphs


def squeezed(text):
    return re.sub(r"\s+", " ", text).strip()


def expected_lines(path):
    with open(path, encoding="utf-8") as f:
        return [squeezed(line.expandtabs(8)) for line in f.read().replace("\f", "\n").split("\n")[:-1]]


def languages(pdf):
    """Each paragraph's languages as the structure tree gives them: its own,
    else those of its spans."""
    document = pdf_checker.Document(pdf)
    root = document.resolve(document.catalog()["/StructTreeRoot"])
    top = document.resolve(root["/K"])
    result = []
    for ref in top["/K"]:
        paragraph = document.resolve(ref)
        found = set()
        if "/Lang" in paragraph:
            found.add(pdf_checker.text(paragraph["/Lang"]))
        kids = paragraph["/K"] if isinstance(paragraph["/K"], list) else [paragraph["/K"]]
        for kid in kids:
            if isinstance(kid, str):
                span = document.resolve(kid)
                found.add(pdf_checker.text(span.get("/Lang")))
        result.append(found)
    return result


work = tempfile.mkdtemp()
try:
    # Latin text over the fonts, sizes, papers and rotations, with every kind of artifact.
    text = os.path.join(work, "lines.txt")
    with open(text, "w", encoding="utf-8") as f:
        for n in range(1, 131):
            f.write(f"Line {n} (of the text) with C:\\path and words enough to be cut on a narrow page {n * 7}\n")
            if n % 40 == 0:
                f.write("\n")
    expected = expected_lines(text)
    cases = [
        ("Times-Roman", "10", "8.5x11", "0"), ("Courier", "12", "a4", "90"), ("Arial", "7", "a5", "180"),
        ("Courier", "20", "4x6", "270"),
    ]
    for font, size, paper, rotation in cases:
        pdf = os.path.join(work, "lines.pdf")
        what = f"{font} {size} {paper} {rotation}"
        if not convert(text, pdf, "--font", font, "--size", size, "--paper", paper, "--rotation", rotation,
                       "--header", "-n", "--lang", "en-GB"):
            continue
        check(pdf, what)
        read = structure_text(pdf)
        if [squeezed(p) for p in read] != expected:
            fail(f"{what}: the structure text is not the lines in order: {read[:3]} ...")
        joined = "\n".join(read)
        if "Page 1 of" in joined or re.search(r"(^|\n)\d+ Line", joined):
            fail(f"{what}: the structure text holds a header or line number")

    # An archival document draws as the plain one does: the same lines,
    # glyphs within a pixel, at 100 dpi.
    if ARCHIVAL:
        for font in ("Times-Roman", "Courier", "Arial"):
            pages = {}
            for mode in ("plain", "archival"):
                pdf = os.path.join(work, f"{mode}.pdf")
                options = ["--font", font] + (["--pdfa"] if mode == "archival" else [])
                subprocess.run([CLI, "-q", *options, "-o", pdf, text], check=True)
                subprocess.run(["pdftoppm", "-r", "100", "-gray", "-f", "1", "-l", "1", pdf,
                                os.path.join(work, mode)], check=True)
                picture = next(f for f in os.listdir(work) if f.startswith(mode + "-") and f.endswith(".pgm"))
                with open(os.path.join(work, picture), "rb") as f:
                    pages[mode] = f.read()
                os.remove(os.path.join(work, picture))
                pages[mode + " text"] = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                                                       text=True).stdout
            if pages["plain text"] != pages["archival text"]:
                fail(f"{font}: the archival document's lines are not the plain one's")
            plain, archival = pages["plain"], pages["archival"]
            if len(plain) != len(archival):
                fail(f"{font}: the pages differ in size")
                continue
            # Pixels that differ by more than a grey level's rounding, of the page's inked ones.
            differing = sum(1 for a, b in zip(plain, archival) if abs(a - b) > 64)
            inked = sum(1 for a in plain if a < 128)
            if differing > inked // 50:
                fail(f"{font}: {differing} pixels differ of {inked} inked")

    # World samples: each line once, with its script's language.
    scripts = {"arabic": "ar", "hebrew": "he", "greek": "el", "cyrillic": "ru", "devanagari": "hi", "thai": "th",
               "chinese": "zh", "japanese": "ja", "korean": "ko", "georgian": "ka", "armenian": "hy",
               "bengali": "bn", "tamil": "ta", "persian": "ar", "lao": "lo"}
    samples = os.path.join(ROOT, "samples", "scripts")
    for name in sorted(os.listdir(samples)):
        source = os.path.join(samples, name)
        pdf = os.path.join(work, name + ".pdf")
        if not convert(source, pdf, "--lang", "en"):
            continue
        check(pdf, name)
        lines = [line for line in expected_lines(source)]
        read = structure_text(pdf)
        if len(read) != len(lines):
            fail(f"{name}: {len(read)} paragraphs for {len(lines)} lines")
        language = scripts.get(name[:-4])
        if language:
            for number, (found, line) in enumerate(zip(languages(pdf), lines), 1):
                if line and re.search(r"[^\x00-\u024F\s\d\W]", line) and language not in found:
                    fail(f"{name} line {number}: languages {found}, not {language}")
                    break
        if name == "latin-hebrew.txt":
            mixed = [found for found in languages(pdf) if "he" in found]
            if not mixed:
                fail("latin-hebrew.txt: no passage in Hebrew")

    # Each clause checked fails on a document edited to break it.
    source = os.path.join(work, "small.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write("First line\nSecond line (two)\nשלום עולם and more\n")
    pdf = os.path.join(work, "small.pdf")
    convert(source, pdf, "--header", "-n", "--title", "Small", "--lang", "en")
    qdf = os.path.join(work, "small.qdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--compress-streams=n", pdf, qdf], check=True)
    with open(qdf, "rb") as f:
        original = f.read()
    breaks = [
        ("ISO 14289-1 7.1", rb"/Marked true", b"/Marked false"),
        ("ISO 14289-1 7.1", rb"/DisplayDocTitle true", b"/DisplayDocTitle false"),
        ("ISO 14289-1 7.1", rb"/Title \(Small\)", b"/Title ()"),
        ("ISO 14289-1 7.2", rb"/Lang \(en\)", b"/Lang (en GB!)"),
        ("ISO 14289-1 7.1", rb"/P <</MCID 0>> BDC\n", b""),
        ("ISO 14289-1 7.1", rb"/S /P\n", b"/S /Paragraph\n"),
        ("ISO 32000-1 14.7.4.4", rb"/StructParents 0", b"/StructParents 7"),
        ("ISO 32000-1 14.6", rb"EMC\n", b""),
        ("ISO 14289-1 7.1", rb"/Artifact <</Type /Layout>> BDC \(1\) Tj EMC", b"(1) Tj"),
    ]
    if ARCHIVAL:
        breaks += [
            ("ISO 19005-2 6.1.3", rb"/ID \[", b"/XD ["),
            ("ISO 19005-2 6.2.3", rb"/S /GTS_PDFA1", b"/S /GTS_PDFX"),
            ("ISO 19005-2 6.2.11.4.1", rb"/FontFile3", b"/FontFileX"),
            ("ISO 19005-2 6.2.11.7.2", rb"/ToUnicode", b"/ToUnicodeX"),
            ("ISO 19005-2 6.6.2.1", rb"/Metadata", b"/MetadataX"),
            ("ISO 19005-2 6.6.4", rb"pdfaid:part>2<", b"pdfaid:part>1<"),
            ("ISO 14289-1 5", rb"pdfuaid:part>1<", b"pdfuaid:part>0<"),
            ("ISO 19005-2 6.6.2.3.1", rb"<pdf:Producer>Quorvel", b"<pdf:Producer>Other"),
        ]
    checker = check(pdf, "the unbroken document")
    for clause, pattern, replacement in breaks:
        edited, count = re.subn(pattern, replacement, original, count=1)
        if count == 0:
            fail(f"{clause}: nothing to break: {pattern!r}")
            continue
        broken_qdf = os.path.join(work, "broken.qdf")
        broken = os.path.join(work, "broken.pdf")
        with open(broken_qdf, "wb") as f:
            f.write(edited)
        with open(broken, "wb") as f:
            f.write(subprocess.run(["fix-qdf", broken_qdf], capture_output=True, check=True).stdout)
        checker = pdf_checker.Checker(pdf_checker.Document(broken))
        checker.tagged()
        if ARCHIVAL:
            checker.archival()
        if not any(line.startswith(clause + ":") for line in checker.broken):
            fail(f"breaking {pattern!r} is not found as {clause}: {checker.broken}")
finally:
    shutil.rmtree(work)

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
