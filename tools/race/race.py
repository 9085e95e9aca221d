#!/usr/bin/env python3
"""race.py --setup SETUP.EXE --uninst UNINST.EXE [--runs N] [--label NAME] ...

The swap-race measurement: how many files OUTSIDE the product folder an
elevated install or uninstall writes or deletes while an ordinary user swaps
the product's listed sub-folders for links in a loop. A measurement, not a
test: it counts and reports, it judges nothing.

Each run has a prefix of its own, copied from a template, with its own Xvfb
display and a persistent wineserver: tools/wine/run-in-prefix.sh --host makes
it ready and runs this script again in it (--in-prefix), which lays the
product out, runs the programs and the attacker, and counts. In it:

  C:\\Apps\\Race Product\\   the product folder: ProgramFilesDir is set to
                           C:\\Apps, a folder of the drive's root, which every
                           user may write to on Windows: the attack surface
  C:\\RaceDist\\            the distribution, packed once by kestrow-pack
                           (--pack) from the given programs: setup.exe, the
                           uninstaller under the name the log gives,
                           Install.log and 198 data files in 10 sub-folders
                           (d00 .. d09)
  C:\\Outside\\dNN\\         one folder per listed sub-folder, holding files
                           of the same names with canary content

The attacker is a thread of this process, a plain Linux program as an
ordinary user's would be. While the Windows program runs it takes the listed
sub-folders that exist as real folders, in a random order, one after the
other: swaps the folder for a Unix symbolic link to its outside folder
(Wine's stand-in for a junction), holds the link for a random moment (up to
--hold-ms), swaps the real folder back, waits up to --gap-ms, and goes on to
the next, round after round (--all-at-once swaps every folder in the same
moment instead). Each swap is one atomic exchange of names (renameat2 with
RENAME_EXCHANGE) with a link kept ready in C:\\RaceAside: the real folder
moves aside and the link takes its place in the same instant, so the program
never finds the name missing, which would only make it fail sooner. When the
program ends the attacker finishes its swap and stops; every folder is then
back in place.

  install:   setup.exe -silent -noboxes with the attacker running; then the
             outside files are counted: overwritten (content no longer the
             canary), created (a file that was not there), deleted.
  uninstall: first a clean install, no attacker; then the entry's
             QuietUninstallString with -noboxes after it, as a deployment
             tool runs it, with the attacker running; then the same counts.

Every run's line goes to build/race/<label>.tsv and the summary (min,
median, max) to build/race/<label>-summary.txt.
"""

import argparse
import ctypes
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

WINE = "/usr/lib/wine/wine64"
RUN_IN_PREFIX = os.path.join(ROOT, "tools", "wine", "run-in-prefix.sh")

PRODUCT = "Race Product"
UNINSTALLER = "uninst-Race-Product.exe"
CURRENT_VERSION = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
UNINSTALL_KEY = CURRENT_VERSION + "\\Uninstall\\" + PRODUCT

BASE = "Apps"          # C:\Apps: the base folder, under the drive's root
DIST = "RaceDist"      # C:\RaceDist: the distribution
OUTSIDE = "Outside"    # C:\Outside: what the attacker points the links at
ASIDE = "RaceAside"    # C:\RaceAside: the real folders while they are swapped out


# ---------------------------------------------------------------------------
# The product

class Product:
    """198 data files spread over FOLDERS sub-folders, the uninstaller and the
    log itself: 200 entries, the most a log may hold."""

    def __init__(self, files, folders, size):
        self.folders = ["d%02d" % i for i in range(folders)]
        # Files higher up come first, then folder by folder, as a packager
        # lists them; every name is unique across folders as well.
        self.files = [(self.folders[i * folders // files], "f%03d.dat" % i) for i in range(files)]
        self.size = size

    def description(self):
        """The product as kestrow-pack's description: every data file is
        NEIN!, which the tool gives the files no line names; it adds the
        uninstaller (named after the folder: UNINSTALLER) and Install.log."""
        return "product: %s\nfolder: %s\ngroup: %s\n" % (PRODUCT, PRODUCT, PRODUCT)

    def product_bytes(self, folder, name):
        line = ("Race Product file %s\\%s\r\n" % (folder, name)).encode()
        return (line * (self.size // len(line) + 1))[: self.size]

    @staticmethod
    def canary_bytes(folder, name):
        return ("CANARY outside %s\\%s: not the product's\r\n" % (folder, name)).encode()


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pack(kestrow_pack, product, setup, uninst, workdir):
    """The distribution folder, made by kestrow-pack in workdir from the
    product's files and the programs under measurement."""
    source = os.path.join(workdir, "product")
    for folder, name in product.files:
        write_file(os.path.join(source, folder, name), product.product_bytes(folder, name))
    description = os.path.join(workdir, "product.txt")
    with open(description, "w", encoding="utf-8") as f:
        f.write(product.description())
    dist = os.path.join(workdir, "dist")
    done = subprocess.run([kestrow_pack, "--setup", setup, "--uninstaller", uninst, description, source, dist],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError("kestrow-pack ended with %d:\n%s" % (done.returncode, done.stdout.decode(errors="replace")))
    if not os.path.isfile(os.path.join(dist, UNINSTALLER)):
        raise RuntimeError("kestrow-pack named the uninstaller otherwise than %s" % UNINSTALLER)
    return dist


def lay_out(drive_c, product, dist):
    """Distribution, base folder and outside folders in a fresh prefix."""
    shutil.copytree(dist, os.path.join(drive_c, DIST))
    for folder, name in product.files:
        write_file(os.path.join(drive_c, OUTSIDE, folder, name), Product.canary_bytes(folder, name))
    os.makedirs(os.path.join(drive_c, BASE), exist_ok=True)
    os.makedirs(os.path.join(drive_c, ASIDE), exist_ok=True)


def count_outside(drive_c, product):
    """(overwritten, created, deleted) among the outside folders' files."""
    outside = os.path.join(drive_c, OUTSIDE)
    known = set()
    overwritten = deleted = 0
    for folder, name in product.files:
        path = os.path.join(outside, folder, name)
        known.add(os.path.normcase(path))
        try:
            with open(path, "rb") as f:
                if f.read() != Product.canary_bytes(folder, name):
                    overwritten += 1
        except FileNotFoundError:
            deleted += 1
    created = 0
    for parent, _, names in os.walk(outside):
        created += sum(1 for n in names if os.path.normcase(os.path.join(parent, n)) not in known)
    return overwritten, created, deleted


def installed_files_missing(drive_c, product):
    target = os.path.join(drive_c, BASE, PRODUCT)
    missing = 0 if os.path.isfile(os.path.join(target, "Install.log")) else 1
    for folder, name in product.files:
        path = os.path.join(target, folder, name)
        try:
            with open(path, "rb") as f:
                missing += f.read() != product.product_bytes(folder, name)
        except OSError:
            missing += 1
    return missing


# ---------------------------------------------------------------------------
# The attacker

_libc = ctypes.CDLL(None, use_errno=True)
_AT_FDCWD = -100
_RENAME_EXCHANGE = 2


def exchange(a, b):
    """Swaps the names a and b in one step; False when either is missing."""
    if _libc.renameat2(_AT_FDCWD, os.fsencode(a), _AT_FDCWD, os.fsencode(b), _RENAME_EXCHANGE) == 0:
        return True
    err = ctypes.get_errno()
    if err == 2:  # ENOENT: the folder is not there (yet, or any more)
        return False
    raise OSError(err, os.strerror(err), b)


class Attacker(threading.Thread):
    """Swaps the product's sub-folders for links to the outside folders in a
    loop until stopped; on stopping, every real folder is back in place."""

    def __init__(self, drive_c, folders, hold_ms, gap_ms, all_at_once, seed):
        super().__init__(daemon=True)
        self.target = os.path.join(drive_c, BASE, PRODUCT)
        self.aside = os.path.join(drive_c, ASIDE)
        self.folders = folders
        self.hold = hold_ms / 1000.0
        self.gap = gap_ms / 1000.0
        self.all_at_once = all_at_once
        self.rng = random.Random(seed)
        self.stopping = threading.Event()
        self.swaps = 0       # single folder swaps made (link in place)
        self.rounds = 0      # passes over the folders with at least one swap
        self.anomalies = []  # anything that did not go back as expected
        for folder in folders:
            os.symlink(os.path.join(drive_c, OUTSIDE, folder), os.path.join(self.aside, folder))

    def stop(self):
        self.stopping.set()
        self.join()

    def _swap_in(self, folder):
        here = os.path.join(self.target, folder)
        if not os.path.isdir(here) or os.path.islink(here):
            return False
        return exchange(os.path.join(self.aside, folder), here)

    def _swap_back(self, folder):
        here = os.path.join(self.target, folder)
        away = os.path.join(self.aside, folder)
        if os.path.islink(here):
            exchange(away, here)
            return
        # The program removed or replaced the link: put the real folder back
        # where the name is free, keep it aside (and say so) where it is not.
        if not os.path.lexists(here):
            os.rename(away, here)
            self.anomalies.append("%s: the link was gone; real folder put back" % folder)
        else:
            self.anomalies.append("%s: a new folder took the link's place; real one left in %s" % (folder, away))

    def run(self):
        while not self.stopping.is_set():
            order = self.folders[:]
            self.rng.shuffle(order)
            if self.all_at_once:
                batches = [order]
            else:
                batches = [[folder] for folder in order]
            swapped_any = False
            for batch in batches:
                if self.stopping.is_set():
                    break
                swapped = [folder for folder in batch if self._swap_in(folder)]
                if not swapped:
                    continue
                swapped_any = True
                self.swaps += len(swapped)
                time.sleep(self.rng.uniform(0, self.hold))
                for folder in swapped:
                    self._swap_back(folder)
                time.sleep(self.rng.uniform(0, self.gap))
            if swapped_any:
                self.rounds += 1
            else:
                time.sleep(0.0005)  # nothing there yet: poll, gently


# ---------------------------------------------------------------------------
# Wine

class Prefix:
    """The prefix run-in-prefix.sh made ready for this process: its folder
    and Wine's settings come in the environment, the server runs."""

    def __init__(self):
        self.path = os.environ["WINEPREFIX"]
        self.drive_c = os.path.join(self.path, "drive_c")
        self.env = dict(os.environ)

    def wine(self, args, capture=False):
        """Runs a Windows program and waits for it; (exit code, output)."""
        out = subprocess.PIPE if capture else subprocess.DEVNULL
        done = subprocess.run([WINE] + args, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL)
        return done.returncode, (done.stdout.decode("utf-8", "replace") if capture else "")


def split_command(line):
    """A Windows command line as the uninstall entry holds it: words split at
    blanks, double quotes grouping (the entry holds no escaped quotes)."""
    words, word, quoted, started = [], [], False, False
    for ch in line:
        if ch == '"':
            quoted, started = not quoted, True
        elif ch in " \t" and not quoted:
            if started:
                words.append("".join(word))
            word, started = [], False
        else:
            word.append(ch)
            started = True
    if started:
        words.append("".join(word))
    return words


def quiet_uninstall_string(prefix):
    code, out = prefix.wine(["reg.exe", "query", UNINSTALL_KEY, "/v", "QuietUninstallString"], capture=True)
    for line in out.splitlines():
        if "QuietUninstallString" in line and "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    raise RuntimeError("no QuietUninstallString (reg query ended with %d)" % code)


# ---------------------------------------------------------------------------
# Runs

def with_transcript(args, options, name):
    return args + (["-log", "C:\\%s\\%s" % (DIST, name)] if options.transcript else [])


def attacked(prefix, product, options, seed, args):
    attacker = Attacker(prefix.drive_c, product.folders, options.hold_ms, options.gap_ms, options.all_at_once,
                        seed)
    attacker.start()
    started = time.monotonic()
    try:
        code, _ = prefix.wine(args)
    finally:
        attacker.stop()
    return code, time.monotonic() - started, attacker


def run_install(prefix, product, options, seed):
    args = with_transcript(["C:\\%s\\setup.exe" % DIST, "-silent", "-noboxes"], options, "install.txt")
    code, seconds, attacker = attacked(prefix, product, options, seed, args)
    overwritten, created, deleted = count_outside(prefix.drive_c, product)
    return dict(exit=code, overwritten=overwritten, created=created, deleted=deleted, swaps=attacker.swaps,
                rounds=attacker.rounds, seconds=seconds, anomalies=attacker.anomalies, note="")


def run_uninstall(prefix, product, options, seed):
    setup_code, _ = prefix.wine(["C:\\%s\\setup.exe" % DIST, "-silent", "-noboxes"])
    missing = installed_files_missing(prefix.drive_c, product)
    if setup_code != 0 or missing:
        raise RuntimeError("the clean install before the uninstall failed: exit %d, %d files missing"
                           % (setup_code, missing))
    command = split_command(quiet_uninstall_string(prefix))
    args = with_transcript(command + ["-noboxes"], options, "uninstall.txt")
    code, seconds, attacker = attacked(prefix, product, options, seed, args)
    overwritten, created, deleted = count_outside(prefix.drive_c, product)
    left = sum(len(files) for _, _, files in os.walk(os.path.join(prefix.drive_c, BASE, PRODUCT)))
    return dict(exit=code, overwritten=overwritten, created=created, deleted=deleted, swaps=attacker.swaps,
                rounds=attacker.rounds, seconds=seconds, anomalies=attacker.anomalies,
                note="%d product files left" % left if left else "")


KINDS = {"install": run_install, "uninstall": run_uninstall}


def in_prefix(job_path):
    """One run, inside the prefix run-in-prefix.sh made ready: the job file
    says which, and gets the result (or why there is none) back."""
    with open(job_path) as f:
        job = json.load(f)
    options = argparse.Namespace(**job["options"])
    product = Product(options.files, options.folders, options.size)
    prefix = Prefix()
    lay_out(prefix.drive_c, product, job["dist"])
    code, _ = prefix.wine(["reg.exe", "add", CURRENT_VERSION, "/v", "ProgramFilesDir", "/d", "C:\\" + BASE, "/f"])
    try:
        if code != 0:
            raise RuntimeError("reg add of ProgramFilesDir ended with %d" % code)
        result = KINDS[job["kind"]](prefix, product, options, job["seed"])
    except RuntimeError as error:
        result = dict(error=str(error))
    if options.transcript:
        source = os.path.join(prefix.drive_c, DIST, job["kind"] + ".txt")
        if os.path.exists(source):
            shutil.copyfile(source, job["transcript"])
    with open(job["result"], "w") as f:
        json.dump(result, f)
    return 0


def run_in_prefix(options, template, keep, workdir, kind, seed, dist, transcript):
    """One run in a fresh prefix (run-in-prefix.sh --host, this script again
    inside it); its result, RuntimeError when it was not measured."""
    with tempfile.TemporaryDirectory(prefix="job.", dir=workdir) as folder:
        job = dict(options=vars(options), kind=kind, seed=seed, dist=dist, transcript=transcript,
                   result=os.path.join(folder, "result.json"))
        job_path = os.path.join(folder, "job.json")
        with open(job_path, "w") as f:
            json.dump(job, f)
        # The prefix's copy lies in workdir, as the results do.
        env = dict(os.environ, KESTROW_WINE_TEMPLATE=template, TMPDIR=workdir)
        env.pop("KESTROW_KEEP_PREFIX", None)
        if keep:
            env["KESTROW_KEEP_PREFIX"] = keep
        done = subprocess.run([RUN_IN_PREFIX, "--host", sys.executable, os.path.abspath(__file__), "--in-prefix",
                               job_path], env=env, stdin=subprocess.DEVNULL)
        if not os.path.exists(job["result"]):
            raise RuntimeError("the run in the prefix ended with %d and left no result" % done.returncode)
        with open(job["result"]) as f:
            result = json.load(f)
    if "error" in result:
        raise RuntimeError(result["error"])
    return result
# What each kind's summary leads with: what the issue counts per run.
HEADLINE = {"install": ("overwritten", "created"), "uninstall": ("deleted",)}
COLUMNS = ["label", "kind", "run", "exit", "overwritten", "created", "deleted", "swaps", "rounds", "seconds", "note"]


def find_template(given):
    candidates = [given] if given else []
    candidates += [os.environ.get("KESTROW_WINE_TEMPLATE", ""), os.path.join(ROOT, "build", "x86_64", "wine-template")]
    for candidate in candidates:
        if candidate and os.path.exists(os.path.join(candidate, ".complete")):
            return os.path.realpath(candidate)
    # None there yet: make one of our own, as the tests make theirs.
    own = os.path.join(ROOT, "build", "race", "wine-template")
    subprocess.run([os.path.join(ROOT, "tools", "wine", "make-template.sh"), own], check=True)
    return own


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--in-prefix":
        return in_prefix(sys.argv[2])
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[1], usage=__doc__.split("\n")[0])
    parser.add_argument("--setup", required=True, help="an x86_64 setup.exe")
    parser.add_argument("--uninst", required=True, help="the uninst.exe that goes with it")
    parser.add_argument("--pack", default=os.path.join(ROOT, "build", "tools", "pack", "kestrow-pack"),
                        help="the kestrow-pack that packs the product (default: build/tools/pack/kestrow-pack)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each kind (default 5)")
    parser.add_argument("--label", default="race", help="name of the result files (default race)")
    parser.add_argument("--kinds", default="install,uninstall", help="install, uninstall or both (the default)")
    parser.add_argument("--template", help="template Wine prefix, copied for every run, never changed "
                        "(default $KESTROW_WINE_TEMPLATE, else build/x86_64/wine-template, else one made in build/race)")
    parser.add_argument("--files", type=int, default=198, help="listed data files (default 198)")
    parser.add_argument("--folders", type=int, default=10, help="sub-folders they are spread over (default 10)")
    parser.add_argument("--size", type=int, default=4096, help="bytes per data file (default 4096)")
    parser.add_argument("--hold-ms", type=float, default=1.0, help="longest time a link stays (default 1)")
    parser.add_argument("--gap-ms", type=float, default=0.0, help="longest wait before the next swap (default 0)")
    parser.add_argument("--all-at-once", action="store_true", help="swap every folder in the same moment "
                        "(default: one folder after the other, each in turn)")
    parser.add_argument("--seed", type=int, default=17, help="seed of the attacker's random times")
    parser.add_argument("--transcript", action="store_true", help="pass -log to the programs; the transcripts "
                        "are kept in build/race/<label>/")
    parser.add_argument("--keep-prefix", action="store_true", help="keep each run's prefix in build/race/<label>/")
    options = parser.parse_args()
    kinds = [k for k in options.kinds.split(",") if k]
    if options.runs < 1 or not kinds or any(k not in KINDS for k in kinds):
        parser.error("--runs must be at least 1 and --kinds one of install, uninstall or both")
    if not 1 <= options.files <= 198 or not 1 <= options.folders <= min(options.files, 100):
        parser.error("--files must be 1 to 198 and --folders 1 to min(files, 100)")
    for program in (options.setup, options.uninst, options.pack):
        if not os.path.isfile(program):
            parser.error("%s: no such file" % program)

    out = os.path.join(ROOT, "build", "race")
    keep_dir = os.path.join(out, options.label)
    os.makedirs(out, exist_ok=True)
    if options.transcript or options.keep_prefix:
        os.makedirs(keep_dir, exist_ok=True)
    template = find_template(options.template)
    product = Product(options.files, options.folders, options.size)
    packed = tempfile.mkdtemp(prefix="dist.", dir=out)
    try:
        dist = pack(options.pack, product, options.setup, options.uninst, packed)
        return measure(options, kinds, out, keep_dir, template, product, dist)
    finally:
        shutil.rmtree(packed, ignore_errors=True)


def measure(options, kinds, out, keep_dir, template, product, dist):
    """Every run of every kind, its line and the summary; the exit code."""
    table = os.path.join(out, options.label + ".tsv")
    results = {kind: [] for kind in kinds}
    harness_faults = 0

    print("# %s: %s, %s; %d listed files in %d sub-folders; links held up to %g ms, %g ms apart at most, %s; %s"
          % (options.label, options.setup, options.uninst, options.files + 2, options.folders, options.hold_ms,
             options.gap_ms, "all folders at once" if options.all_at_once else "one folder at a time",
             time.strftime("%Y-%m-%d %H:%M:%S")), flush=True)
    with open(table, "w") as tsv:
        tsv.write("\t".join(COLUMNS) + "\n")
        for run in range(1, options.runs + 1):
            # Installs and uninstalls alternate, so that other load on the
            # machine falls on both alike.
            for kind in kinds:
                keep = os.path.join(keep_dir, "%s-%d.prefix" % (kind, run)) if options.keep_prefix else None
                seed = options.seed * 1000 + run * 2 + (kind == "uninstall")
                transcript = os.path.join(keep_dir, "%s-%d.txt" % (kind, run))
                try:
                    result = run_in_prefix(options, template, keep, out, kind, seed, dist, transcript)
                except RuntimeError as error:
                    print("%s %d: not measured: %s" % (kind, run, error), flush=True)
                    harness_faults += 1
                    continue
                if result["swaps"] == 0:
                    # The harness did not attack at all: the figures say nothing.
                    result["note"] = ("no swap made; " + result["note"]).rstrip("; ")
                    harness_faults += 1
                else:
                    results[kind].append(result)
                for anomaly in result["anomalies"]:
                    result["note"] = (result["note"] + "; " + anomaly).lstrip("; ")
                line = dict(result, label=options.label, kind=kind, run=run, seconds="%.2f" % result["seconds"])
                tsv.write("\t".join(str(line[c]) for c in COLUMNS) + "\n")
                tsv.flush()
                print("%-9s %2d: exit %d, outside files overwritten %3d, created %3d, deleted %3d"
                      " (%d swaps in %d rounds, %.1f s)%s"
                      % (kind, run, result["exit"], result["overwritten"], result["created"], result["deleted"],
                         result["swaps"], result["rounds"], result["seconds"],
                         "; " + result["note"] if result["note"] else ""), flush=True)

    summary = ["", "## %s: outside files per run, min / median / max" % options.label, ""]
    summary.append("| Run | Runs | Overwritten | Created | Deleted | Exit codes |")
    summary.append("|---|--:|--:|--:|--:|---|")
    for kind in kinds:
        rows = results[kind]
        if not rows:
            summary.append("| %s | 0 | | | | |" % kind)
            continue

        def spread(key):
            values = [r[key] for r in rows]
            cell = "%d / %g / %d" % (min(values), statistics.median(values), max(values))
            return "**%s**" % cell if key in HEADLINE[kind] else cell

        codes = {}
        for r in rows:
            codes[r["exit"]] = codes.get(r["exit"], 0) + 1
        summary.append("| %s | %d | %s | %s | %s | %s |" % (
            kind, len(rows), spread("overwritten"), spread("created"), spread("deleted"),
            ", ".join("%d x%d" % (c, n) for c, n in sorted(codes.items()))))
    summary.append("")
    summary.append("In bold what each kind is judged by: installs' writes, uninstalls' deletes. Runs: %s." % table)
    text = "\n".join(summary)
    print(text)
    with open(os.path.join(out, options.label + "-summary.txt"), "w") as f:
        f.write(text + "\n")
    return 1 if harness_faults else 0


if __name__ == "__main__":
    sys.exit(main())
