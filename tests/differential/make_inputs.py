#!/usr/bin/env python3
"""Writes the inputs that two builds of quorvel-txt2pdf convert side by side.

  make_inputs.py REPO DIR [--generated N] [--seed S]

Writes the texts into DIR and one run a line into DIR/runs.jsonl:
  {"name": ..., "mode": ..., "inputs": [...], "options": [...]}
mode is "file" (INPUT -o doc.pdf), "stdio" (- -o - from standard input),
"stdin" (- -o doc.pdf), "stdout" (INPUT -o -), "multi" (several inputs, each
named after itself) or "args" (the options alone, naming the files that
"links" maps into the folder the program runs in).

Everything made here is seeded, so a run's name means the same text and the
same options on every machine; only the system's own files (licences, headers,
manual pages) depend on what is installed.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
from pathlib import Path

FONTS = ["Courier", "Times-Roman", "Arial"]
SIZES = list(range(8, 21)) * 4 + [1, 2, 3, 5, 6, 7, 11, 23, 31, 48, 72, 144]
ROTATIONS = [0, 90, 180, 270, 360]
# Mostly pages that hold some text; the last few leave too little room or are
# refused outright, so their messages are compared too.
PAPERS = (["letter", "legal", "a4", "8.5x11", "8.5x14", "8.27x11.69", "11x8.5", "14x8.5", "11.69x8.27"] * 3 +
          ["ledger", "tabloid", "executive", "a3", "a5", "b5", "A4", "LETTER", "210x297mm", "21x29.7cm",
           "297x210mm", "4x6", "6x4", "3x5in", "100x150mm", "5.5x8.5", "2.5x3.5", "17x11", "200x200", "200x1.7",
           "1.4x1.4", "2x1", "0.5x0.5", "201x10", "8.5 x 11", "letterx"])
TAB_SIZES = [None, 0, 1, 4, 8, 32]

WORDS = ("the quick brown fox jumps over lazy dog converter page text line budget cut break margin "
         "Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt "
         "WWWWWW iiiiii MMMMMM 3.14159 100% $5 #1 a&b x=y<z> [square] {curly} C:\\path\\file.txt").split()
BREAKS = list('*&^%$#,. ;<=>[])}!"')
ESCAPES = ["(", ")", "\\", "\\\\", "()", ")(", "\\(", "(\\)", "C:\\new\\(file).txt", "((((", "))))", "\\\\\\\\"]
CP1252 = list("éüßñçøåÆŒœŠšŽžŸÿ€‚ƒ„…†‡ˆ‰‹›‘’“”•–—˜™¡¢£¤¥¦§¨©ª«¬\u00ad®¯°±²³´µ¶·¸¹º»¼½¾¿×÷\u00a0")
CONTROLS = ["\x00", "\x01", "\x07", "\x08", "\x0b", "\x1b", "\x7f", "\x1f"]
WORLD = {
    "cyrillic": "Съешь же ещё этих мягких французских булок да выпей чаю Ёлка ЖЖЖ".split(),
    "greek": "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία Γειά σου κόσμε ΩΣΔ".split(),
    "cjk": ["中文字", "你好世界", "日本語のテキスト", "カタカナ", "ひらがな", "한국어", "漢字かな交じり文", "ＡＢＣ全角",
            "。、「」", "龍"],
    "arabic": "مرحبا بالعالم هذا نص عربي للتجربة ١٢٣".split(),
    "hebrew": "שלום עולם זהו טקסט בעברית 123 (סוגריים)".split(),
    "devanagari": "नमस्ते दुनिया हि क्षत्रिय हिन्दी पाठ".split(),
    "indic": ["வணக்கம்", "உலகம்", "வெற்றி", "তোমার", "নাম", "কি?", "ਪੰਜਾਬੀ", "ગુજરાતી"],
    "thai": ["สวัสดีครับ", "ภาษาไทย"],
    "combining": ["e\u0301", "a\u0308\u0323", "n\u0303o", "Z\u0335\u0336", "\u0301", "o\u0302\u0303\u0304", "ḗ"],
    "emoji": ["😀", "👍🏽", "👨\u200d👩\u200d👧", "🇫🇷", "❤️", "🎉🎉", "✔"],
    "symbols": ["┌──┐", "│ab│", "└──┘", "→", "∑∫√", "★☆", "♠♥", "⌘", "ℕ"],
    "noglyph": ["\u0378", "\U000E0001", "\U0010FFFD", "\uE000", "\uFFFF"],
    "bidi": ["Hello (שלום) world", "abc مرحبا 123 def", "\u202Eabc\u202C", "\u200F\u200E"],
}


def line_end_text(kind, rng):
    if kind == "mixed":
        return rng.choice(["\n", "\r\n", "\r"])
    return kind


def token(rng, features):
    feature = rng.choice(features)
    if feature == "words":
        return rng.choice(WORDS)
    if feature == "breaks":
        return "".join(rng.choice(BREAKS) for _ in range(rng.randint(1, 4)))
    if feature == "escapes":
        return rng.choice(ESCAPES)
    if feature == "tabs":
        return "\t" * rng.randint(1, 3) + rng.choice(WORDS)
    if feature == "spaces":
        return " " * rng.randint(2, 12)
    if feature == "formfeeds":
        return "\f" * rng.choice([1, 1, 2, 5])
    if feature == "cp1252":
        return "".join(rng.choice(CP1252) for _ in range(rng.randint(1, 6)))
    if feature == "controls":
        return rng.choice(CONTROLS)
    if feature == "longword":
        return rng.choice("xW(\\é") * rng.randint(40, 600)
    return rng.choice(WORLD[feature])


def make_lines(rng, features, count):
    lines = []
    for _ in range(count):
        shape = rng.random()
        if shape < 0.05:
            lines.append("")
            continue
        if shape < 0.35:
            target = rng.randint(1, 60)
        elif shape < 0.75:
            target = rng.randint(60, 140)  # about the budgets of the usual sizes
        elif shape < 0.97:
            target = rng.randint(140, 1200)
        else:
            target = rng.randint(1200, 12000)
        parts, length = [], 0
        if rng.random() < 0.15:
            parts.append(rng.choice([" ", "   ", "\t", " \t ", "\f"]))
        while length < target:
            piece = token(rng, features)
            parts.append(piece)
            length += len(piece) + 1
        line = " ".join(parts) if rng.random() < 0.8 else "".join(parts)
        if rng.random() < 0.15:
            line += rng.choice([" ", "    ", "\t", " \t", "\f", "\f\f\f"])
        lines.append(line)
    return lines


def encode(rng, text, encoding):
    if encoding == "utf-8":
        return text.encode("utf-8", "surrogatepass")
    if encoding == "utf-8-bom":
        return b"\xef\xbb\xbf" + text.encode("utf-8")
    if encoding == "cp1252":
        return text.encode("cp1252", "replace")
    if encoding in ("utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be"):
        bom = "\ufeff".encode(encoding)
        return bom + text.encode(encoding)
    if encoding == "broken-utf-16":
        data = "\ufeff".encode("utf-16-le") + text.encode("utf-16-le")
        if rng.random() < 0.5:
            return data + b"A"  # an odd length
        cut = rng.randrange(2, len(data) + 1, 2) if len(data) > 2 else 2
        return data[:cut] + "\ud800".encode("utf-16-le", "surrogatepass") + data[cut:]  # a lone surrogate
    if encoding == "invalid-utf-8":
        data = bytearray(text.encode("utf-8"))
        bad = [b"\xff", b"\xc0\xaf", b"\xe2\x82", b"\xed\xa0\x80", b"\x80", b"\xf8\x88\x80\x80\x80", b"\xe9"]
        for _ in range(rng.randint(1, 8)):
            at = rng.randint(0, len(data))
            data[at:at] = rng.choice(bad)
        return bytes(data)
    if encoding == "bytes":
        return bytes(rng.randrange(256) for _ in range(rng.randint(1, 6000)))
    raise ValueError(encoding)


def pick_options(rng):
    options = []
    if rng.random() < 0.9:
        font = rng.choice(FONTS)
        if rng.random() < 0.1:
            font = rng.choice([font.lower(), font.upper()])
        options += ["--font", font]
    if rng.random() < 0.9:
        options += ["--size", str(rng.choice(SIZES))]
    if rng.random() < 0.85:
        options += ["--rotation", str(rng.choice(ROTATIONS))]
    if rng.random() < 0.9:
        options += ["--paper", rng.choice(PAPERS)]
    tab = rng.choice(TAB_SIZES)
    if tab is not None:
        options += ["--tab-size", str(tab)]
    if rng.random() < 0.2:
        info = ["", "Report", "(paren) and \\backslash\\", "Ünïcödé €", "Привет 中文", "a)b(c", "x" * 300]
        for field in ("--title", "--author", "--subject", "--keywords", "--creator"):
            if rng.random() < 0.5:
                options += [field, rng.choice(info)]
    r = rng.random()
    if r < 0.08:
        options.append("--no-fallback")
    elif r < 0.13:
        options += ["--fallback-font", rng.choice(["DejaVu Sans", "Noto Sans", "DejaVu Serif:weight=bold",
                                                   "Noto Sans CJK SC", "No Such Family"])]
    if rng.random() < 0.1:
        options.append("-q")
    return options


ALL_FEATURES = ["words", "breaks", "escapes", "tabs", "spaces", "formfeeds", "cp1252", "controls", "longword"] + \
    list(WORLD)
WESTERN = ["words", "breaks", "escapes", "tabs", "spaces", "formfeeds", "cp1252", "controls", "longword"]


def generated_run(rng, index, folder):
    """One seeded text (or a few) and the options to convert it with."""
    encoding = rng.choice(["utf-8"] * 10 + ["utf-8-bom", "cp1252", "cp1252", "utf-16-le", "utf-16-le",
                                              "utf-16-be", "utf-32-le", "utf-32-be", "broken-utf-16",
                                              "invalid-utf-8", "invalid-utf-8", "bytes"])
    pool = WESTERN if encoding == "cp1252" or rng.random() < 0.3 else ALL_FEATURES
    features = rng.sample(pool, rng.randint(1, min(6, len(pool))))
    if "words" not in features and rng.random() < 0.7:
        features.append("words")
    size = rng.random()
    count = rng.randint(1, 8) if size < 0.4 else rng.randint(8, 120) if size < 0.93 else rng.randint(120, 500)
    ending = rng.choice(["\n", "\n", "\r\n", "\r", "mixed"])
    mode = rng.choice(["file"] * 14 + ["stdio", "stdio", "stdin", "stdout", "multi"])
    inputs = []
    for part in range(rng.randint(2, 3) if mode == "multi" else 1):
        lines = make_lines(rng, features, count)
        text = "".join(line + line_end_text(ending, rng) for line in lines)
        if text and rng.random() < 0.2:
            text = text.rstrip("\r\n")  # no line end after the last line
        path = folder / f"gen-{index:04d}-{part}.txt"
        path.write_bytes(encode(rng, text, encoding))
        inputs.append(str(path))
    return {"name": f"gen-{index:04d}", "mode": mode, "inputs": inputs, "options": pick_options(rng),
            "about": f"{encoding}, {ending!r} line ends, {count} lines of {'+'.join(features)}"}


def write(path, data):
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))
    return str(path)


def special_runs(folder):
    """Texts at the edges: lines past a mebibyte, documents past a thousand pages, the page limit."""
    runs = []
    mib = 1 << 20

    def add(name, data, options=(), mode="file"):
        runs.append({"name": name, "mode": mode, "inputs": [write(folder / f"{name}.txt", data)],
                     "options": list(options)})

    words = "a long line of text, cut after its break characters; over and over "
    ascii_line = (words * (3 * mib // len(words)))[:int(1.5 * mib)]
    add("line-1.5mib-ascii", ascii_line + "\n")
    add("line-1.5mib-ascii-courier-a4", "head\n" + ascii_line + "\ntail\n", ["--font", "Courier", "--paper", "a4"])
    add("line-1.2mib-ascii-stdio", ascii_line[:int(1.2 * mib)] + "\r\n", ["--font", "Arial"], "stdio")
    add("line-1.2mib-nobreak", "x" * int(1.2 * mib) + "\n", ["--font", "Courier", "--size", "9"])
    add("line-1.1mib-escapes", ("(\\)" * mib)[:int(1.1 * mib)] + "\n", ["--font", "Times-Roman"])
    world_words = ("Latin words here, " + " ".join(WORLD["cyrillic"][:4]) + " " + " ".join(WORLD["greek"][:3]) +
                   " 中文字 mixed; " + " ".join(WORLD["arabic"][:2]) + " end. ")
    world_line = (world_words * (2 * mib // len(world_words.encode())))
    add("line-1.3mib-world", world_line.encode()[:int(1.3 * mib)].decode("utf-8", "ignore") + "\n")
    add("line-1.3mib-world-stdio", world_line.encode()[:int(1.3 * mib)].decode("utf-8", "ignore") + "\n",
        ["--font", "Courier", "--rotation", "90"], "stdio")
    # Either side of the mebibyte that a line is held whole up to.
    for name, length in (("under", mib - 1), ("at", mib), ("over", mib + 1)):
        data = world_line.encode()[:length].decode("utf-8", "ignore").encode()  # no character cut in two
        data += b"a" * (length - len(data))
        add(f"line-1mib-world-{name}", data + b"\n", ["--font", "Arial", "--size", "12"])
    add("line-1.2mib-cyrillic-only", "слово " * (int(1.2 * mib) // 12) + "\n", ["--font", "Courier"])
    # A line that outgrows the page limit is refused before it is all read.
    add("line-2mib-past-page-limit", ascii_line * 2 + "\n", ["--font", "Courier", "--size", "20", "--paper", "a5"])
    add("line-2mib-world-past-page-limit", (world_line * 2) + "\n",
        ["--font", "Courier", "--size", "20", "--paper", "a5"])
    # Standard input decides on UTF-8 from the first mebibyte after its first high byte.
    late = "é start\n" + "ascii " * (int(1.2 * mib) // 6) + "\n"
    add("stdin-late-invalid-utf8", late.encode() + b"\xff\xfe broken late\n\xd0\x96\n", [], "stdio")
    add("file-late-invalid-utf8", late.encode() + b"\xff\xfe broken late\n\xd0\x96\n")

    page = "".join(f"line {n} of a page, with a few words (and parentheses) to fill it out\n" for n in range(60))
    add("pages-1200-ascii", page * 1200, [])
    add("pages-1100-courier-tabs", page.replace("line", "\tline") * 1100, ["--font", "Courier", "--tab-size", "4"])
    add("form-feeds-1300-in-one-line", "\f" * 1300 + "last\n", [])
    add("pages-1300-form-feed-lines", "x\f\n" * 1300, ["--font", "Arial", "--paper", "a4"])
    add("pages-1050-world", (page.replace("words", "слов") * 1050), ["--size", "10"])
    add("pages-1664-ascii", page * 1664, [])
    add("pages-1664-ascii-stdio", page * 1664, [], "stdio")
    add("pages-1665-ascii", page * 1665, [])
    add("pages-1664-form-feed-lines", "\f\n" * 1663 + "last\n", [])
    add("pages-1665-form-feed-lines", "\f\n" * 1664 + "last\n", [])
    add("pages-1664-cyrillic-every-page", "\fЖ\n" * 1663 + "last\n", [])
    add("pages-1664-one-cyrillic", "Ж" + page * 1664, [])
    add("pages-1664-one-cyrillic-last", page * 1664 + "Ж\n", [])
    add("pages-1200-one-cyrillic", "Ж" + page * 1200, [])
    return runs


def bench_runs(repo, folder):
    make = [sys.executable, str(repo / "bench" / "make_text.py")]
    texts = {"bench-plain-200": ["200"], "bench-world-200": ["--world", "200"],
             "bench-long-line-2mb": ["--long-line", "2"], "bench-escapes-1mb": ["--escapes", "1"]}
    runs = []
    for name, arguments in texts.items():
        path = folder / f"{name}.txt"
        subprocess.run(make + [str(path)] + arguments, check=True)
        runs.append({"name": name, "mode": "file", "inputs": [str(path)], "options": []})
        runs.append({"name": name + "-courier-a4", "mode": "file", "inputs": [str(path)],
                     "options": ["--font", "Courier", "--paper", "a4", "--size", "9"]})
    return runs


FIXTURE_OPTIONS = [
    ("default", "file", []),
    ("stdio", "stdio", []),
    ("courier-12", "file", ["--font", "Courier", "--size", "12"]),
    ("arial-8-a4-r90-tab4", "stdin", ["--font", "Arial", "--size", "8", "--paper", "a4", "--rotation", "90",
                                      "--tab-size", "4"]),
    ("times-20-legal-r270-tab0", "stdout", ["--font", "Times-Roman", "--size", "20", "--paper", "8.5x14",
                                            "--rotation", "270", "--tab-size", "0"]),
    ("courier-9-4x6-r180-nofallback", "file", ["--font", "Courier", "--size", "9", "--paper", "4x6",
                                               "--rotation", "180", "--no-fallback"]),
]


def fixture_runs(repo):
    files = sorted((repo / "tests" / "fixtures").glob("*.txt")) + sorted((repo / "fuzz" / "corpus").glob("*")) + \
        sorted((repo / "samples").glob("*"))
    runs = []
    for path in files:
        if not path.is_file():
            continue
        stem = f"{path.parent.name}-{path.name}"
        for label, mode, options in FIXTURE_OPTIONS:
            runs.append({"name": f"{stem}-{label}", "mode": mode, "inputs": [str(path)], "options": options})
    return runs


def system_runs(folder):
    runs = []
    licences = sorted(p for p in Path("/usr/share/common-licenses").glob("*") if p.is_file())
    for n, path in enumerate(licences):
        runs.append({"name": f"licence-{path.name}", "mode": "file", "inputs": [str(path)], "options": []})
        runs.append({"name": f"licence-{path.name}-courier", "mode": "stdio" if n % 2 else "file",
                     "inputs": [str(path)], "options": ["--font", "Courier", "--paper", "a4", "--size", "11"]})
    headers = sorted(p for p in Path("/usr/include").glob("*.h") if p.is_file())
    step = max(1, len(headers) // 40)
    for n, path in enumerate(headers[::step]):
        options = ["--font", "Courier", "--paper", "a4"] + (["--tab-size", "4"] if n % 2 else [])
        runs.append({"name": f"header-{path.name}", "mode": "file", "inputs": [str(path)], "options": options})
    # Manual pages as text: with their overstrikes (bold as X\bX, underline as
    # _\bX) kept, and cleaned by col -b; in ASCII and with UTF-8 punctuation.
    pages = ["ls", "cp", "bash", "grep", "tar", "find", "sed", "man", "gzip", "apt-get"]
    if not (shutil.which("man") and shutil.which("col")):
        print("make_inputs: man or col is missing; no manual pages", file=sys.stderr)
        pages = []
    for page in pages:
        for width in (80, 132):
            for locale in ("C", "C.UTF-8"):
                env = dict(os.environ, MANWIDTH=str(width), MAN_KEEP_FORMATTING="1", LANG=locale, LC_ALL=locale)
                shown = subprocess.run(["man", "-P", "cat", page], env=env, capture_output=True)
                if shown.returncode != 0 or not shown.stdout:
                    continue
                plain = subprocess.run(["col", "-b"], input=shown.stdout, env=env, capture_output=True).stdout
                tag = f"man-{page}-{width}-{'utf8' if 'UTF' in locale else 'ascii'}"
                for kind, data in (("overstrike", shown.stdout), ("col-b", plain)):
                    path = folder / f"{tag}-{kind}.txt"
                    path.write_bytes(data)
                    options = ["--font", "Courier", "--size", "9" if width == 80 else "7"]
                    if width == 132:
                        options += ["--rotation", "90", "--paper", "11x8.5"]
                    runs.append({"name": f"{tag}-{kind}", "mode": "file", "inputs": [str(path)], "options": options})
    return runs


def argument_runs(folder):
    """Runs that stop at their options or their files: the same refusal, the same words, the same status.

    Their files are linked into the folder each program runs in and named
    relatively, so that a run that should have been refused writes nothing
    that the other program then reads."""
    files = {"hello.txt": write(folder / "args-hello.txt", "hello\n"),
             "hello.csv": write(folder / "args-hello.csv", "other\n"),
             "empty.txt": write(folder / "args-empty.txt", "")}
    (folder / "args-folder").mkdir(exist_ok=True)
    files["folder"] = str(folder / "args-folder")
    cases = {
        "args-help": ["--help"],
        "args-version": ["--version"],
        "args-none": [],
        "args-bad-font": ["--font", "Helvetica", "hello.txt"],
        "args-size-0": ["--size", "0", "hello.txt"],
        "args-size-huge": ["--size", "40000", "hello.txt"],
        "args-size-not-fitting": ["--size", "900", "hello.txt"],
        "args-rotation-45": ["--rotation", "45", "hello.txt"],
        "args-tab-33": ["--tab-size", "33", "hello.txt"],
        "args-paper-zero": ["--paper", "0x5", "hello.txt"],
        "args-paper-too-big": ["--paper", "201x5", "hello.txt"],
        "args-paper-word": ["--paper", "foolscap", "hello.txt"],
        "args-budget-tiny": ["--paper", "1.5x1.5", "--size", "20", "hello.txt"],
        "args-output-two-inputs": ["-o", "doc.pdf", "hello.txt", "empty.txt"],
        "args-stdin-without-output": ["-"],
        "args-clash": ["hello.txt", "hello.csv"],
        "args-missing-input": ["-o", "doc.pdf", "no-such-file.txt"],
        "args-empty-input": ["-o", "doc.pdf", "empty.txt"],
        "args-folder-input": ["-o", "doc.pdf", "folder"],
        "args-output-is-input": ["-o", "hello.txt", "hello.txt"],
        "args-unknown-option": ["--colour", "red", "hello.txt"],
        "args-two-documents": ["hello.txt", "empty.txt"],
    }
    return [{"name": name, "mode": "args", "inputs": [], "links": files, "options": options}
            for name, options in cases.items()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("repo", type=Path)
    parser.add_argument("folder", type=Path)
    parser.add_argument("--generated", type=int, default=600)
    parser.add_argument("--seed", type=int, default=1664)
    args = parser.parse_args()
    folder = args.folder.resolve()
    texts = folder / "texts"
    texts.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    runs = [generated_run(rng, n, texts) for n in range(args.generated)]
    runs += special_runs(texts) + bench_runs(args.repo, texts) + fixture_runs(args.repo.resolve())
    runs += system_runs(texts) + argument_runs(texts)
    names = [run["name"] for run in runs]
    assert len(names) == len(set(names)), "two runs share a name"
    with open(folder / "runs.jsonl", "w") as out:
        for run in runs:
            out.write(json.dumps(run, ensure_ascii=False) + "\n")
    print(f"{len(runs)} runs written to {folder / 'runs.jsonl'}")


if __name__ == "__main__":
    main()
