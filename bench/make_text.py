#!/usr/bin/env python3
"""Writes benchmark input to PATH.

  make_text.py PATH [PAGES]          PAGES pages (default 1600) of 60 lines of about
                                     72 characters: the default budget of Times-Roman
                                     10 point on letter paper
  make_text.py PATH --long-line MB   one line of MB megabytes of words
  make_text.py PATH --escapes MB     MB megabytes of lines of 2,000 parentheses and
                                     backslashes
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
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 1600
    rng = random.Random(1664)
    words = ("the quick brown fox jumps over lazy dog converter page text line budget "
             "cut break (round) [square] C:\\path\\file.txt, full stop. semicolon; "
             "quotes \"double\" 'single' tab\there 3.14159 100% $5 #1 a&b").split(" ")
    with open(path, "w", newline="\n") as out:
        for _ in range(pages * 60):
            line = []
            length = 0
            while length < 66:
                word = rng.choice(words)
                line.append(word)
                length += len(word) + 1
            out.write(" ".join(line) + "\n")

if __name__ == "__main__":
    main()
