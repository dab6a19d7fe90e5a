#!/usr/bin/env python3
"""Runs two builds of quorvel-txt2pdf on the same inputs and compares what they leave.

  compare.py BASE-PROGRAM CURRENT-PROGRAM DIR [--allowed FILE] [--jobs N] [--only REGEX] [--keep]

DIR holds runs.jsonl and the texts from make_inputs.py. Each run is done by
each program in a folder of its own (DIR/runs/base/NAME, DIR/runs/current/NAME);
then the exit status, standard output, standard error and every file left in
the folder must be the same bytes, the documents' creation date aside: the
tool reads the system clock and cannot be given another, so the 14 digits of
/CreationDate are masked in both. Exits 1 when anything differs that FILE does
not allow.

FILE names runs that may differ, one a line: a name (or a shell pattern of
names) and why it differs. Lines starting with # are comments. A line
"PATTERN prefix 'TEXT' WHY" allows less: only that standard error has TEXT
before some of its lines, everything else the same bytes.
"""
import argparse
import collections
import concurrent.futures
import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

CREATION_DATE = re.compile(rb"(/CreationDate \(D:)\d{14}\)")
UNFINISHED = re.compile(r"(\.incomplete-).{6}$")
# Runs that must convert in both builds, with what their documents must hold,
# for the comparison to mean anything: world text that neither draws (the
# module not found, the fonts gone) would otherwise count as "the same".
SANITY = {"corpus-world-utf8.txt-default": b"/Subtype /Type0", "samples-sample.txt-default": b"/Type /Page",
          "fixtures-hello.txt-default": b"/Type /Page"}
TIMEOUT = 600


def masked(data):
    return CREATION_DATE.sub(rb"\g<1>00000000000000)", data)


def command_for(run, program, folder):
    """The command line and standard input of one run, with its inputs linked into folder where needed."""
    options, inputs, mode = run["options"], run["inputs"], run["mode"]
    for name, target in run.get("links", {}).items():
        os.symlink(target, folder / name)
    if mode == "file":
        return [program, *options, "-o", "doc.pdf", inputs[0]], None
    if mode == "stdio":
        return [program, *options, "-", "-o", "-"], inputs[0]
    if mode == "stdin":
        return [program, *options, "-", "-o", "doc.pdf"], inputs[0]
    if mode == "stdout":
        return [program, *options, inputs[0], "-o", "-"], None
    if mode == "multi":
        # Each document is named after its input, so the inputs are linked here.
        names = []
        for path in inputs:
            os.symlink(path, folder / Path(path).name)
            names.append(Path(path).name)
        return [program, *options, *names], None
    if mode == "args":
        return [program, *options], None
    raise ValueError(f"{run['name']}: unknown mode {mode}")


def outcome(run, program, folder):
    """What one program does with one run: status, both streams and the files it left (links aside)."""
    folder.mkdir(parents=True)
    command, stdin_path = command_for(run, program, folder)
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        done = subprocess.run(command, cwd=folder, stdin=stdin, capture_output=True, timeout=TIMEOUT)
        status, stdout, stderr = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as e:
        status, stdout, stderr = "timed out", e.stdout or b"", e.stderr or b""
    finally:
        if stdin_path:
            stdin.close()
    files = {}
    for path in sorted(folder.rglob("*")):
        if path.is_symlink() and path.name in run.get("links", {}) or path.is_dir():
            continue
        if run["mode"] == "multi" and path.is_symlink():
            continue
        name = UNFINISHED.sub(r"\1XXXXXX", str(path.relative_to(folder)))
        files[name] = masked(path.read_bytes()) if not path.is_symlink() else b"link to " + os.fsencode(
            os.readlink(path))
    return {"status": status, "stdout": masked(stdout), "stderr": stderr, "files": files}


def first_difference(a, b):
    n = min(len(a), len(b))
    for start in range(0, n, 1 << 16):
        if a[start:start + (1 << 16)] != b[start:start + (1 << 16)]:
            for i in range(start, min(n, start + (1 << 16))):
                if a[i] != b[i]:
                    return i
    return n


def excerpt(data, at):
    return repr(data[max(0, at - 24):at + 40])


def differences(base, current):
    """Lines that say how two outcomes differ; none when they are the same."""
    found = []
    if base["status"] != current["status"]:
        found.append(f"exit status: base {base['status']}, current {current['status']}")
    for stream in ("stdout", "stderr"):
        a, b = base[stream], current[stream]
        if a != b:
            at = first_difference(a, b)
            found.append(f"{stream}: first difference at byte {at} (of {len(a)} and {len(b)})\n"
                         f"      base:    {excerpt(a, at)}\n      current: {excerpt(b, at)}")
    for name in sorted(set(base["files"]) | set(current["files"])):
        a, b = base["files"].get(name), current["files"].get(name)
        if a is None or b is None:
            found.append(f"{name}: left by {'current' if a is None else 'base'} only")
        elif a != b:
            at = first_difference(a, b)
            found.append(f"{name}: first difference at byte {at} (of {len(a)} and {len(b)})\n"
                         f"      base:    {excerpt(a, at)}\n      current: {excerpt(b, at)}")
    return found


def only_prefixed(base, current, prefix):
    """Whether current differs from base only by prefix put before some lines of standard error."""
    if base["status"] != current["status"] or base["stdout"] != current["stdout"] or base["files"] != current["files"]:
        return False
    ours, theirs = current["stderr"].split(b"\n"), base["stderr"].split(b"\n")
    return len(ours) == len(theirs) and all(a == b or a == prefix + b for a, b in zip(ours, theirs))


def read_allowed(path):
    """(pattern, reason, prefix) for each line; prefix is None when the run may differ in anything."""
    allowed = []
    if not path:
        return allowed
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        pattern, _, reason = line.partition(" ")
        prefix = None
        found = re.match(r"\s*prefix '([^']+)'(.*)", reason)
        if found:
            prefix, reason = found.group(1).encode(), found.group(2)
        if not reason.strip():
            sys.exit(f"compare: {path}:{number}: '{pattern}' needs a reason after it")
        allowed.append((pattern, reason.strip(), prefix))
    return allowed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("base", type=Path)
    parser.add_argument("current", type=Path)
    parser.add_argument("folder", type=Path)
    parser.add_argument("--allowed")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", help="compare only the runs whose names match this regular expression")
    parser.add_argument("--keep", action="store_true", help="keep the folders of runs that differ")
    args = parser.parse_args()

    runs = [json.loads(line) for line in open(args.folder / "runs.jsonl")]
    if args.only:
        runs = [run for run in runs if re.search(args.only, run["name"])]
    allowed = read_allowed(args.allowed)
    work = args.folder / "runs"
    shutil.rmtree(work, ignore_errors=True)
    programs = {"base": str(args.base.resolve()), "current": str(args.current.resolve())}

    def compare(run):
        results = {side: outcome(run, program, work / side / run["name"]) for side, program in programs.items()}
        found = differences(results["base"], results["current"])
        # The patterns that allow this run's differences, if any.
        allowing = [pattern for pattern, _, prefix in allowed if fnmatch.fnmatchcase(run["name"], pattern) and (
            prefix is None or only_prefixed(results["base"], results["current"], prefix))] if found else []
        if not found or not args.keep:
            for side in programs:
                shutil.rmtree(work / side / run["name"], ignore_errors=True)
        documents = len(results["base"]["files"]) + (run["mode"] in ("stdio", "stdout") and
                                                     results["base"]["stdout"].startswith(b"%PDF"))
        must_hold = SANITY.get(run["name"], b"")
        converted = all(result["status"] == 0 and must_hold in result["files"].get("doc.pdf", b"")
                        for result in results.values())
        return run, found, allowing, results["base"]["status"], documents, converted

    started = time.monotonic()
    differing, allowed_differing, documents, sane = [], [], 0, set()
    statuses = collections.Counter()
    matched = {pattern: 0 for pattern, _, _ in allowed}
    reason_of = {pattern: reason for pattern, reason, _ in allowed}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for run, found, allowing, status, made, converted in pool.map(compare, runs):
            documents += made
            statuses[status] += 1
            if run["name"] in SANITY and converted:
                sane.add(run["name"])
            if not found:
                continue
            reasons = [reason_of[pattern] for pattern in allowing]
            for pattern in allowing:
                matched[pattern] += 1
            (allowed_differing if reasons else differing).append((run, found, reasons))

    for run, found, reasons in allowed_differing + differing:
        print(f"{'ALLOWED' if reasons else 'DIFFERENT'} {run['name']} ({run['mode']})")
        if reasons:
            print(f"  why: {'; '.join(reasons)}")
        print(f"  inputs: {' '.join(run['inputs']) or '-'}")
        if run.get("about"):
            print(f"  text: {run['about']}")
        print(f"  options: {' '.join(repr(o) if not o or ' ' in o else o for o in run['options']) or '-'}")
        for line in found:
            print(f"    {line}")
    for pattern, _, _ in allowed:
        if matched[pattern] == 0:
            print(f"compare: note: allowed difference '{pattern}' did not differ in any run compared")
    seconds = time.monotonic() - started
    print(f"compare: {len(runs)} runs compared ({documents} documents) in {seconds:.0f} s: "
          f"{len(differing)} differ, {len(allowed_differing)} differ as allowed")
    print("compare: the base's exit statuses: " +
          ", ".join(f"{status}: {count}" for status, count in sorted(statuses.items(), key=str)))
    missing_sanity = (set(SANITY) & {run["name"] for run in runs}) - sane
    if missing_sanity:
        print(f"compare: these runs must convert in both programs and did not: "
              f"{', '.join(sorted(missing_sanity))}; the comparison cannot be trusted", file=sys.stderr)
        return 1
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
