#!/usr/bin/env python3
"""Writes a plain text of PAGES pages (60 lines of about 72 characters each:
the default Times-Roman 10 point budget on letter paper) to PATH."""
import random
import sys

def main() -> None:
    path, pages = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1600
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
