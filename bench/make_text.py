#!/usr/bin/env python3
"""Writes benchmark input to PATH.

  make_text.py PATH [PAGES]          PAGES pages (default 1600) of 60 lines of about
                                     72 characters: the default budget of Times-Roman
                                     10 point on letter paper
  make_text.py PATH --long-line MB   one line of MB megabytes of words
  make_text.py PATH --escapes MB     MB megabytes of lines of 2,000 parentheses and
                                     backslashes
  make_text.py PATH --world [PAGES]  PAGES pages (default 1600) of the same lines, each
                                     with Cyrillic or Greek words among the Latin ones
"""
import random
import sys

def main() -> None:
    path = sys.argv[1]
    if len(sys.argv) > 3 and sys.argv[2] == "--long-line":
        size = int(float(sys.argv[3]) * 1_000_000)
        words = "a long line of text, cut after its break characters; over and over "
        with open(path, "w", newline="\n") as out:
            out.write((words * (size // len(words) + 1))[:size] + "\n")
        return
    if len(sys.argv) > 3 and sys.argv[2] == "--escapes":
        size = int(float(sys.argv[3]) * 1_000_000)
        line = ("(\\)" * 667)[:2000] + "\n"
        with open(path, "w", newline="\n") as out:
            out.write(line * (size // len(line)))
        return
    world = len(sys.argv) > 2 and sys.argv[2] == "--world"
    if world:
        del sys.argv[2]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 1600
    rng = random.Random(1664)
    # Every line mixes Latin with one of these: characters outside Windows-1252.
    others = ["\u0441\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
              "\u043c\u044f\u0433\u043a\u0438\u0445 \u0431\u0443\u043b\u043e\u043a".split(" "),
              "\u03be\u03b5\u03c3\u03ba\u03b5\u03c0\u03ac\u03b6\u03c9 \u03c4\u03b7\u03bd "
              "\u03c8\u03c5\u03c7\u03bf\u03c6\u03b8\u03cc\u03c1\u03b1 \u03b2\u03b4\u03b5\u03bb\u03c5\u03b3\u03bc\u03af\u03b1".split(" ")]
    words = ("the quick brown fox jumps over lazy dog converter page text line budget "
             "cut break (round) [square] C:\\path\\file.txt, full stop. semicolon; "
             "quotes \"double\" 'single' tab\there 3.14159 100% $5 #1 a&b").split(" ")
    with open(path, "w", newline="\n", encoding="utf-8") as out:
        for number in range(pages * 60):
            line = []
            length = 0
            script = others[number % 2]
            while length < 66:
                word = rng.choice(script if world and rng.random() < 0.4 else words)
                line.append(word)
                length += len(word) + 1
            out.write(" ".join(line) + "\n")

if __name__ == "__main__":
    main()
