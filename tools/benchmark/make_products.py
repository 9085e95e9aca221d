#!/usr/bin/env python3
"""make_products.py KESTROW_PACK OUT_DIR

Lays out the benchmark's products in OUT_DIR, one folder per shape:

  OUT_DIR/<shape>/product.txt   the product's description for kestrow-pack
  OUT_DIR/<shape>/dist/         the distribution folder kestrow-pack makes of
                                it: Install.log, every listed file, and the
                                kit's programs (the benchmark puts in
                                setup.exe and uninst.exe from the build it
                                measures before each run)
  OUT_DIR/<shape>/product/      the product folder itself: run.sh packs it
                                again into each build's single-file
                                distributions (kestrow-pack --single-file)
  OUT_DIR/<shape>/installer.nsi an NSIS script that installs the same files to
                                the same places, with the same shortcuts and
                                Uninstall entry, zlib-compressed (NSIS's
                                default), into nsis-setup.exe
  OUT_DIR/<shape>/installer-lzma.nsi  the same, SetCompressor /SOLID lzma,
                                into nsis-lzma-setup.exe
  OUT_DIR/<shape>/shape.txt     one line for the Windows-side runner: what the
                                shape is and what a finished install holds

The file contents are made from a fixed seed, so every run and every machine
measures the same bytes. About half of each data file is random and half is
text, so that NSIS's compression has work to do, as with a real product.
"""

import os
import random
import shutil
import subprocess
import sys

# What the uninstaller's entry is called in every product; run.sh puts the
# build's uninst.exe there.
UNINSTALLER = "uninst.exe"


class Entry:
    def __init__(self, name, label, size):
        self.name = name    # relative path, backslashes
        self.label = label  # a caption, or one of the tags
        self.size = size    # bytes; None for Install.log and uninst.exe

    @property
    def is_caption(self):
        return self.label not in ("DEINST!", "EXEC!", "AUTOSTART!", "NEIN!", "NEINIFNOTEXIST!")

    @property
    def is_program(self):
        # The same rule the kit applies for desktop shortcuts: the upper-cased
        # extension contains EXE.
        base = self.name.replace(":", "\\").rsplit("\\", 1)[-1]
        return "." in base and "EXE" in base[base.rfind("."):].upper()


class Shape:
    def __init__(self, name, title, entries):
        self.name = name
        self.title = title  # product name, folder name and group name
        self.entries = entries


def FixedEntries():
    return [Entry("Install.log", "NEIN!", None), Entry(UNINSTALLER, "DEINST!", None)]


def TwoEntries():
    return Shape("two", "Bench Two", FixedEntries())


def SmallFiles():
    entries = FixedEntries()
    entries += [Entry("f%03d.dat" % i, "NEIN!", 1) for i in range(1, 199)]
    return Shape("small200", "Bench Small", entries)


def LargeFiles():
    entries = FixedEntries()
    entries += [Entry("big%d.bin" % i, "NEIN!", 16 << 20) for i in range(1, 4)]
    return Shape("large", "Bench Large", entries)


def Mix():
    """200 entries, about 55 MB: four programs with Start-menu and desktop
    shortcuts, four documents with Start-menu shortcuts, and data files of
    spread sizes in three sub-folders."""
    rng = random.Random(11)
    entries = FixedEntries()
    programs = [("viewer.exe", "Bench Viewer", 6 << 20), ("editor.exe", "Bench Editor", 4 << 20),
                ("tools\\convert.exe", "Bench Convert", 2 << 20), ("tools\\monitor.exe", "Bench Monitor", 1 << 20)]
    documents = [("leia-me.txt", "Leia-me", 12 << 10), ("manual.pdf", "Manual", 900 << 10),
                 ("licenca.txt", "Licenca", 20 << 10), ("notas.txt", "Notas", 6 << 10)]
    for name, label, size in programs[:2] + documents:
        entries.append(Entry(name, label, size))
    data_count = 200 - len(entries) - 2
    folders = ["data", "help", "lib"]
    weights = [rng.lognormvariate(0, 1.6) for _ in range(data_count)]
    data_bytes = 55_000_000 - sum(size for _, _, size in programs + documents)
    scale = data_bytes / sum(weights)
    tags = ["NEIN!", "NEIN!", "NEIN!", "AUTOSTART!", "NEINIFNOTEXIST!"]
    for i, weight in enumerate(weights):
        folder = folders[i * len(folders) // data_count]
        entries.append(Entry("%s\\file%03d.bin" % (folder, i + 1), tags[i % len(tags)], max(1, int(weight * scale))))
    # The programs in tools\ come after the folder's first listing, as a
    # packager would list them.
    for name, label, size in programs[2:]:
        entries.append(Entry(name, label, size))
    return Shape("mix", "Bench Mix", entries)


SHAPES = [TwoEntries(), SmallFiles(), LargeFiles(), Mix()]


def Description(shape):
    """The shape as kestrow-pack's description: the product, its folder and
    group all named by the title, the uninstaller under UNINSTALLER, and a
    line for every file with its label. kestrow-pack adds Install.log and
    the uninstaller's entry itself."""
    lines = ["# The benchmark's product \"%s\", made by make_products.py." % shape.name,
             "product: " + shape.title, "folder: " + shape.title, "group: " + shape.title,
             "uninstaller: " + UNINSTALLER]
    lines += ["%s = %s" % (entry.name.replace("\\", "/"), entry.label) for entry in shape.entries if entry.size]
    return "\n".join(lines) + "\n"


def Pack(pack, base, shape, rng):
    """Writes the shape's files into a product folder and packs it into
    base/dist with kestrow-pack; the product folder stays for the
    single-file distributions."""
    product = os.path.join(base, "product")
    shutil.rmtree(product, ignore_errors=True)
    os.makedirs(product)
    for entry in shape.entries:
        if entry.size is not None:
            WriteFile(os.path.join(product, *entry.name.split("\\")), Content(rng, entry.size))
    description = os.path.join(base, "product.txt")
    with open(description, "w", encoding="utf-8") as f:
        f.write(Description(shape))
    done = subprocess.run([pack, description, product, os.path.join(base, "dist")], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if done.returncode != 0:
        sys.exit("kestrow-pack refused the product \"%s\":\n%s" % (shape.name, done.stdout.decode(errors="replace")))


def Content(rng, size):
    text = b"Kestrow benchmark data, line after line of it, as a product's text files hold.\r\n"
    out = bytearray()
    while len(out) < size:
        out += rng.randbytes(2048)
        out += text * 26
    return bytes(out[:size])


def WriteFile(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def NsisQuote(text):
    return '"' + text.replace("$", "$$") + '"'


# NSIS's compressors as the benchmark builds them: its default, and its
# smallest (one solid LZMA stream), each into an installer of its own.
NSIS_COMPRESSORS = [("installer.nsi", "zlib", "nsis-setup.exe"),
                    ("installer-lzma.nsi", "/SOLID lzma", "nsis-lzma-setup.exe")]


def NsisScript(shape, compressor, out_file):
    key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + shape.title
    lines = [
        "; The same installation as Kestrow's setup.exe -silent makes of this product.",
        "Unicode true",
        "Target amd64-unicode",
        "SetCompressor " + compressor,
        "Name %s" % NsisQuote(shape.title),
        'OutFile "%s"' % out_file,
        "InstallDir %s" % ('"$PROGRAMFILES64\\' + shape.title + '"'),
        "RequestExecutionLevel admin",
        "Section",
    ]
    outdir = None
    for entry in shape.entries:
        if entry.label == "DEINST!":
            # The uninstaller lives in the Windows folder, as Kestrow puts it.
            lines += ['  SetOutPath "$WINDIR"', '  File "kit\\%s"' % UNINSTALLER]
            outdir = None
            lines += ['  WriteRegStr HKLM "%s" "DisplayName" "%s"' % (key, shape.title),
                      '  WriteRegStr HKLM "%s" "UninstallString" \'$WINDIR\\%s "$INSTDIR\\"\'' % (key, UNINSTALLER)]
            continue
        folder = entry.name.rsplit("\\", 1)[0] if "\\" in entry.name else ""
        wanted = "$INSTDIR" + ("\\" + folder if folder else "")
        if wanted != outdir:
            lines.append('  SetOutPath "%s"' % wanted)
            outdir = wanted
        lines.append('  File "dist\\%s"' % entry.name)
    lines += ['  SetOutPath "$INSTDIR"', '  CreateDirectory "$SMPROGRAMS\\%s"' % shape.title]
    for entry in shape.entries:
        if not entry.is_caption:
            continue
        target = "$INSTDIR\\" + entry.name
        lines.append('  CreateShortCut "$SMPROGRAMS\\%s\\%s.lnk" "%s"' % (shape.title, entry.label, target))
        if entry.is_program:
            lines.append('  CreateShortCut "$DESKTOP\\%s.lnk" "%s"' % (entry.label, target))
    lines.append("SectionEnd")
    return "\r\n".join(lines) + "\r\n"


def ShapeLine(shape, log_size):
    """name, entries, bytes, folder (product, folder and group name), files in
    the product folder, Start-menu shortcuts, desktop shortcuts."""
    total = log_size + sum(e.size for e in shape.entries if e.size)
    files = sum(1 for e in shape.entries if e.label != "DEINST!")
    group_links = sum(1 for e in shape.entries if e.is_caption)
    desktop_links = sum(1 for e in shape.entries if e.is_caption and e.is_program)
    return "\t".join(str(v) for v in (shape.name, len(shape.entries), total, shape.title, files, group_links,
                                      desktop_links)) + "\n"


def Main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_products.py KESTROW_PACK OUT_DIR")
    pack, out = sys.argv[1], sys.argv[2]
    for shape in SHAPES:
        rng = random.Random(shape.name)
        base = os.path.join(out, shape.name)
        Pack(pack, base, shape, rng)
        for script, compressor, out_file in NSIS_COMPRESSORS:
            with open(os.path.join(base, script), "w", encoding="utf-8", newline="") as f:
                f.write(NsisScript(shape, compressor, out_file))
        with open(os.path.join(base, "shape.txt"), "w") as f:
            f.write(ShapeLine(shape, os.path.getsize(os.path.join(base, "dist", "Install.log"))))


if __name__ == "__main__":
    Main()
