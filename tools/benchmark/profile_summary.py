#!/usr/bin/env python3
"""profile_summary.py PROFILE_DIR

Reads the relay traces profile.sh wrote (WINEDEBUG=+timestamp,+relay,+loaddll)
and prints, as markdown:

- each traced run beside its untraced twin, and the cost of one trace line;
- the system calls setup.exe itself makes (the caller's return address lies in
  its image), by API: how often, and for how long, in "two" and "small200",
  and per file, (small200 - two) / 198;
- where the fixed cost goes: the time before the program's first own call
  (the loader and the DLLs it imports), and the program's calls of the run
  of "two" in the order of their first use, with the DLLs each one loaded.

Times: a call's time is from its Call line to its Ret line, less the calls
the program made inside it (a window procedure of its own calling back), less
the cost of writing the trace lines that fell inside it. That cost per line is
(traced run - untraced run) / lines of the trace. Wine's time stamps have a
resolution of a millisecond, so a single short call reads as 0 or 1 ms; sums
over many calls are what the figures are good for.
"""

import collections
import os
import re
import struct
import sys

LINE = re.compile(r"^(\d+\.\d+:)?([0-9a-f]+):(Call|Ret ) (.*)$")
API = re.compile(r"^([A-Za-z0-9_]+\.[A-Za-z0-9_@]+)\(")
RET = re.compile(r"ret=([0-9a-f]+)\s*$")
LOADED = re.compile(r'^(\d+\.\d+:)?[0-9a-f]+:trace:loaddll:\w+ Loaded L"([^"]+)" at ([0-9A-Fa-f]+)')
EXTRA_FILES = 198


def Stamp(text):
    """A trace line's time stamp in ms; 0 in a trace without them."""
    return float(text[:-1]) * 1000 if text else 0.0


def ImageSize(exe):
    with open(exe, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 24 + 56)[0]


class Trace:
    def __init__(self, path, image_size):
        self.calls = collections.Counter()     # API -> calls from setup.exe
        self.raw_ms = collections.Counter()    # API -> time, trace lines included
        self.lines_in = collections.Counter()  # API -> trace lines inside those calls
        self.first_use = {}                    # API -> order of first use
        self.loads = []                        # (ms, dll, API active or None)
        self.total_lines = 0
        self.first_ts = None
        self.first_own_ts = None
        self.last_ts = None
        base = None
        stacks = collections.defaultdict(list)  # thread -> [ [api or None, start, own, nested_ms, lines] ]
        with open(path, errors="replace") as f:
            for text in f:
                loaded = LOADED.match(text)
                if loaded:
                    ts = Stamp(loaded.group(1))
                    if self.first_ts is None:
                        self.first_ts = ts
                    name = loaded.group(2)
                    if base is None and name.lower().endswith("setup.exe"):
                        base = int(loaded.group(3), 16)
                    active = None
                    for frames in stacks.values():
                        for frame in reversed(frames):
                            if frame[0] is not None:
                                active = frame[0]
                                break
                    self.loads.append((ts, name.rsplit("\\", 1)[-1], active))
                    continue
                m = LINE.match(text)
                if not m:
                    continue
                ts = Stamp(m.group(1))
                self.last_ts = ts
                self.total_lines += 1
                stack = stacks[m.group(2)]
                for frame in stack:
                    frame[4] += 1
                if m.group(3) == "Call":
                    api = API.match(m.group(4))
                    ret = RET.search(m.group(4))
                    own = (api is not None and ret is not None and base is not None and
                           base <= int(ret.group(1), 16) < base + image_size)
                    name = api.group(1) if own else None
                    if own:
                        if self.first_own_ts is None:
                            self.first_own_ts = ts
                        self.first_use.setdefault(name, len(self.first_use))
                    stack.append([name, ts, own, 0.0, 1])
                elif stack:
                    name, start, own, nested, lines = stack.pop()
                    spent = ts - start
                    if own:
                        self.calls[name] += 1
                        self.raw_ms[name] += spent - nested
                        self.lines_in[name] += lines
                    # The enclosing own call does not count this one's time twice.
                    for frame in reversed(stack):
                        if frame[2]:
                            if own:
                                frame[3] += spent
                                frame[4] -= lines
                            break
        self.own_lines = sum(self.lines_in.values())

    def Ms(self, api, line_ms):
        return max(0.0, self.raw_ms[api] - self.lines_in[api] * line_ms)


def Median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def CallCosts(folder):
    """The untraced costs call_costs.exe measured, median over its runs."""
    fixed = collections.defaultdict(list)
    per_file = collections.defaultdict(list)
    calls = {}
    runs = 0
    for name in sorted(os.listdir(folder)):
        if not name.startswith("call_costs."):
            continue
        runs += 1
        with open(os.path.join(folder, name)) as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "fixed":
                    fixed[fields[1]].append(float(fields[2]))
                elif fields[0] == "file":
                    key = (fields[1], fields[2])
                    calls[key] = float(fields[3])
                    per_file[key].append(float(fields[5]))
    if not runs:
        return
    print("\n## Untraced call costs (call_costs.exe, median of %d processes)\n" % runs)
    print("Once per process, in a fresh one:\n")
    print("| Start-up call | ms |")
    print("|---|--:|")
    for name, values in fixed.items():
        print("| %s | %.2f |" % (name, Median(values)))
    for kind in ("install", "upgrade"):
        print("\nPer file, %s (one-byte files; each call's median over 200 files):\n" % kind)
        print("| Call | calls per file | ms each | ms per file | share |")
        print("|---|--:|--:|--:|--:|")
        rows = [(name, calls[(k, name)], Median(v)) for (k, name), v in per_file.items() if k == kind]
        total = sum(c * ms for _, c, ms in rows) or 1.0
        for name, c, ms in sorted(rows, key=lambda r: -r[1] * r[2]):
            print("| %s | %.0f | %.4f | %.4f | %.0f %% |" % (name, c, ms, c * ms, 100 * c * ms / total))
        print("| all | | | %.3f | |" % total)


def ReadRuns(folder):
    runs = {}
    with open(os.path.join(folder, "runs.txt")) as f:
        for line in f:
            label, debug, ms = line.split("\t")
            runs.setdefault(label, {})[debug] = float(ms)
    return runs


def Main():
    folder = sys.argv[1]
    exe = os.path.join(folder, "..", "..", "x86_64", "bin", "setup.exe")
    image_size = ImageSize(exe)
    runs = ReadRuns(folder)
    traces = {}
    line_ms = {}
    print("## Traced runs (setup.exe -silent -noboxes, x86_64, each in a fresh prefix)\n")
    print("| Run | untraced, ms | traced, ms | trace lines | of them inside the program's own calls "
          "| one line costs, ms |")
    print("|---|--:|--:|--:|--:|--:|")
    for label in ("two.install", "small200.install", "two.upgrade", "small200.upgrade"):
        path = os.path.join(folder, label + ".trace")
        if not os.path.exists(path):
            continue
        t = Trace(path, image_size)
        traces[label] = t
        plain = runs[label]["-all"]
        traced = [v for k, v in runs[label].items() if k != "-all"][0]
        line_ms[label] = max(0.0, (traced - plain) / max(1, t.total_lines))
        print("| %s | %.0f | %.0f | %d | %d | %.4f |" % (label, plain, traced, t.total_lines, t.own_lines,
                                                         line_ms[label]))

    for kind in ("install", "upgrade"):
        two, many = traces.get("two." + kind), traces.get("small200." + kind)
        if not two or not many:
            continue
        lt, lm = line_ms["two." + kind], line_ms["small200." + kind]
        print("\n## Per file, %s: the program's own calls, (small200 - two) / %d\n" % (kind, EXTRA_FILES))
        print("Counts are exact. The traced time per file is shown for orientation only: it is what is left after "
              "taking off the trace lines' estimated cost, and is noisy (see the untraced call costs below).\n")
        print("| API | calls in two | calls in small200 | calls per file | traced ms per file |")
        print("|---|--:|--:|--:|--:|")
        apis = set(two.calls) | set(many.calls)
        per_file = {a: (many.Ms(a, lm) - two.Ms(a, lt)) / EXTRA_FILES for a in apis}
        counted = {a: (many.calls[a] - two.calls[a]) / EXTRA_FILES for a in apis}
        for a in sorted(apis, key=lambda a: (-counted[a], a)):
            if counted[a] < 0.5:
                continue
            print("| %s | %d | %d | %.2f | %.3f |" % (a, two.calls[a], many.calls[a], counted[a], per_file[a]))
        print("| all | %d | %d | %.2f | |" % (sum(two.calls.values()), sum(many.calls.values()),
                                             sum(counted.values())))

    mix, two = os.path.join(folder, "mix.install.trace"), traces.get("two.install")
    if os.path.exists(mix) and two:
        many = Trace(mix, image_size)
        print("\n## Per file, install of \"mix\" (sub-folders, shortcuts): (mix - two) / %d, counts only\n"
              % EXTRA_FILES)
        print("| API | calls in two | calls in mix | calls per file |")
        print("|---|--:|--:|--:|")
        apis = set(two.calls) | set(many.calls)
        counted = {a: (many.calls[a] - two.calls[a]) / EXTRA_FILES for a in apis}
        for a in sorted(apis, key=lambda a: (-counted[a], a)):
            if counted[a] >= 0.5:
                print("| %s | %d | %d | %.2f |" % (a, two.calls[a], many.calls[a], counted[a]))

    CallCosts(folder)

    two = traces.get("two.install")
    if two:
        lt = line_ms["two.install"]
        print("\n## Fixed cost: the install of \"two\"\n")
        before = two.first_own_ts - two.first_ts
        print("Before the program's first own call (loader, imported DLLs, C runtime start): %.0f ms of the traced "
              "run; the DLLs loaded then: %s.\n" % (before, ", ".join(
                  name for ts, name, active in two.loads if ts <= two.first_own_ts)))
        print("The program's calls, in the order of first use, with the DLLs each one loaded "
              "(calls of under 0.5 ms in all left out):\n")
        print("| API | calls | ms | DLLs loaded inside |")
        print("|---|--:|--:|---|")
        loaded_by = collections.defaultdict(list)
        for ts, name, active in two.loads:
            if active:
                loaded_by[active].append(name)
        total = 0.0
        for a in sorted(two.calls, key=lambda a: two.first_use[a]):
            ms = two.Ms(a, lt)
            total += ms
            if ms < 0.5 and not loaded_by[a]:
                continue
            print("| %s | %d | %.1f | %s |" % (a, two.calls[a], ms, ", ".join(loaded_by[a])))
        print("\nAll the program's own calls: %.0f ms; from its first call to the trace's end: %.0f ms "
              "(less %.0f ms for the trace lines in between)." % (
                  total, two.last_ts - two.first_own_ts, lt * two.total_lines))


if __name__ == "__main__":
    Main()
