#!/usr/bin/env python3
"""package_output_test.py KESTROW-PACK

kestrow-pack --zip and --winget, read back with independent readers: the zip
with Python's zipfile, the manifests with a YAML parser (python3-yaml),
checked against the fields that winget's manifest schema 1.6.0 requires.
Two runs give the same zip, byte for byte; a description that lacks what a
manifest needs is refused before anything is written."""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import yaml

pack = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def run(*args):
    return subprocess.run([pack, *args], capture_output=True, text=True)


# winget's ReturnResponse values (manifest schema 1.6.0).
RETURN_RESPONSES = {
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency", "diskFull",
    "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport", "rebootRequiredToFinish",
    "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser", "alreadyInstalled", "downgrade",
    "blockedByPolicy", "systemNotSupported", "custom",
}
IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
VERSION = re.compile(r'^[^\\/:*?"<>|\x01-\x1f]+$')
SHA256 = re.compile(r'^[A-Fa-f0-9]{64}$')

with tempfile.TemporaryDirectory(prefix="kestrow-winget.") as work:
    def path(*parts):
        return os.path.join(work, *parts)

    os.makedirs(path("kit"))
    for name in ("setup.exe", "uninst.exe"):
        with open(path("kit", name), "wb") as f:
            f.write(b"MZ " + name.encode())
    product = path("product")
    os.makedirs(path("product", "docs"))
    os.makedirs(path("product", "data", "maps", "x"))
    for name, data in (("editor.exe", b"program"), ("docs/manual.txt", b"manual"),
                       ("data/maps/x/y.map", b"map"), ("caf\u00e9.txt", b"cafe")):
        with open(os.path.join(product, name), "wb") as f:
            f.write(data)
    details = ("version: 2.1.0\npublisher: Quorvel Software\nlicense: Proprietary\n"
               "url: https://example.com/editor\n")
    head = "product: Sample Editor 2\nfolder: Sample Editor\ngroup: Sample Editor\neditor.exe = Sample Editor\n"
    with open(path("full.txt"), "w") as f:
        f.write(head + details)
    with open(path("noversion.txt"), "w") as f:
        f.write(head + details.replace("version: 2.1.0\n", ""))
    kit = ["--setup", path("kit", "setup.exe"), "--uninstaller", path("kit", "uninst.exe")]
    url = "https://example.com/downloads/sample-editor.zip"

    result = run(*kit, "--zip", "--winget", path("manifests"), "--zip-url", url, path("full.txt"), product,
                 path("dist"))
    check(result.returncode == 0, "packing with --winget: exit code %d: %s" % (result.returncode, result.stderr))
    zip_path = path("dist.zip")
    with open(zip_path, "rb") as f:
        zip_bytes = f.read()

    # The zip holds exactly the distribution, with fixed times, and unpacks.
    files = {}
    for root, _, names in os.walk(path("dist")):
        for name in names:
            full = os.path.join(root, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, path("dist")).replace(os.sep, "/")] = f.read()
    with zipfile.ZipFile(zip_path) as archive:
        check(archive.testzip() is None, "the zip's CRCs do not check")
        infos = archive.infolist()
        names = [info.filename for info in infos]
        check(names == sorted(names), "the zip's entries are not sorted: %s" % names)
        check({n for n in names if not n.endswith("/")} == set(files), "zip %s, folder %s" % (names, sorted(files)))
        check({"data/", "data/maps/", "data/maps/x/", "docs/"} <= set(names), "folder entries missing: %s" % names)
        for info in infos:
            check(info.date_time == (1980, 1, 1, 0, 0, 0), "%s has the time %s" % (info.filename, info.date_time))
            if not info.filename.endswith("/"):
                check(archive.read(info) == files[info.filename], "%s differs in the zip" % info.filename)
        check("caf\u00e9.txt" in names, "the UTF-8 name is not read back as such")
        archive.extractall(path("unpacked"))
    check(os.path.isfile(path("unpacked", "setup.exe")), "setup.exe is not at the zip's top")

    # Reproducible: again into the same folder, and into another one.
    run(*kit, "--zip", path("full.txt"), product, path("dist"))
    with open(zip_path, "rb") as f:
        check(f.read() == zip_bytes, "a second run gave another zip")
    run(*kit, "--zip", path("full.txt"), product, path("other"))
    with open(path("other.zip"), "rb") as f:
        check(f.read() == zip_bytes, "another output folder gave another zip")

    # The manifests, parsed.
    # In the community repository's layout.
    folder = ("manifests", "manifests", "q", "QuorvelSoftware", "SampleEditor", "2.1.0")

    def load(name):
        with open(path(*folder, name), encoding="utf-8") as f:
            return yaml.safe_load(f)

    listed = sorted(os.listdir(path(*folder)))
    check(len(listed) == 3, "manifest files: %s" % listed)
    identifier = "QuorvelSoftware.SampleEditor"
    version = load(identifier + ".yaml")
    installer = load(identifier + ".installer.yaml")
    locale = load(identifier + ".locale.en-US.yaml")
    for manifest, kind in ((version, "version"), (installer, "installer"), (locale, "defaultLocale")):
        check(manifest["PackageIdentifier"] == identifier, "%s: PackageIdentifier" % kind)
        check(IDENTIFIER.match(manifest["PackageIdentifier"]) is not None, "%s: identifier pattern" % kind)
        check(manifest["PackageVersion"] == "2.1.0" and VERSION.match(manifest["PackageVersion"]), "%s: version" % kind)
        check(manifest["ManifestType"] == kind, "%s: ManifestType %s" % (kind, manifest["ManifestType"]))
        check(manifest["ManifestVersion"] == "1.6.0", "%s: ManifestVersion" % kind)
    check(version["DefaultLocale"] == "en-US", "DefaultLocale")
    check(locale["PackageLocale"] == "en-US", "PackageLocale")
    for field, value in (("Publisher", "Quorvel Software"), ("PackageName", "Sample Editor 2"),
                         ("License", "Proprietary"), ("ShortDescription", "Sample Editor 2"),
                         ("PackageUrl", "https://example.com/editor")):
        check(locale.get(field) == value, "locale %s: %r" % (field, locale.get(field)))

    check(installer["InstallerType"] == "zip", "InstallerType")
    check(installer["NestedInstallerType"] == "exe", "NestedInstallerType")
    check(installer["NestedInstallerFiles"] == [{"RelativeFilePath": "setup.exe"}], "NestedInstallerFiles")
    check(installer["Scope"] == "machine", "Scope")
    check(installer["ElevationRequirement"] == "elevatesSelf", "ElevationRequirement")
    check(installer["InstallerLocale"] == "pt-PT", "InstallerLocale")
    switches = installer["InstallerSwitches"]
    check(switches == {"Silent": "-silent -noboxes", "SilentWithProgress": "-silent -noboxes", "Log": '-log "<LOGPATH>"',
                       "InstallLocation": '-dir "<INSTALLPATH>"'},
          "InstallerSwitches: %s" % switches)
    codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer["ExpectedReturnCodes"]}
    check(codes == {1: "contactSupport", 2: "custom", 3: "fileInUse", 4: "diskFull", 5: "blockedByPolicy",
                     6: "contactSupport", 3010: "rebootRequiredToFinish"},
          "ExpectedReturnCodes: %s" % codes)
    check(all(r in RETURN_RESPONSES for r in codes.values()), "ReturnResponse values: %s" % codes)
    check(installer["ProductCode"] == "Sample Editor", "ProductCode")
    check(installer["AppsAndFeaturesEntries"] == [{"DisplayName": "Sample Editor", "ProductCode": "Sample Editor"}],
          "AppsAndFeaturesEntries")
    check(len(installer["Installers"]) == 1, "one installer")
    entry = installer["Installers"][0]
    check(entry["Architecture"] == "x86", "Architecture")
    check(entry["InstallerUrl"] == url, "InstallerUrl")
    check(SHA256.match(entry["InstallerSha256"]) is not None, "InstallerSha256 pattern")
    check(entry["InstallerSha256"] == hashlib.sha256(zip_bytes).hexdigest().upper(), "InstallerSha256 is the zip's")

    # What a manifest needs is checked before anything is written.
    result = run(*kit, "--winget", path("m2"), "--zip-url", url, path("noversion.txt"), product, path("refused"))
    check(result.returncode == 1, "no version: exit code %d" % result.returncode)
    check("noversion.txt: no version line, which a winget manifest needs" in result.stderr, result.stderr)
    for written in ("refused", "refused.zip", "m2"):
        check(not os.path.exists(path(written)), "no version: %s was written" % written)
    for args, says in (([], "--winget needs --zip-url"), (["--zip-url", "example.com/x.zip"], "https://")):
        result = run(*kit, "--winget", path("m3"), *args, path("full.txt"), product, path("refused"))
        check(result.returncode == 2 and says in result.stderr, "%s: %d %s" % (says, result.returncode, result.stderr))

    # A no-break space in the publisher and the folder: the schema's \s
    # holds it, so the identifier and the manifests' folder leave it out.
    with open(path("nbsp.txt"), "w", encoding="utf-8") as f:
        f.write(head.replace("folder: Sample Editor", "folder: Sample\u00a0Editor") +
                details.replace("Quorvel Software", "Quorvel\u00a0Software"))
    result = run(*kit, "--winget", path("nbsp-manifests"), "--zip-url", url, path("nbsp.txt"), product,
                 path("nbsp-dist"))
    check(result.returncode == 0, "no-break space: exit code %d: %s" % (result.returncode, result.stderr))
    nbsp_folder = path("nbsp-manifests", "manifests", "q", "QuorvelSoftware", "SampleEditor", "2.1.0")
    check(os.path.isdir(nbsp_folder), "no-break space: no folder %s" % nbsp_folder)
    if os.path.isdir(nbsp_folder):
        for name in os.listdir(nbsp_folder):
            with open(os.path.join(nbsp_folder, name), encoding="utf-8") as f:
                manifest = yaml.safe_load(f)
            check(IDENTIFIER.match(manifest["PackageIdentifier"]) is not None,
                  "no-break space: identifier %r" % manifest["PackageIdentifier"])

    # --single-file: the folder holds setup.exe alone, no zip is written, and
    # the manifest names that file as a plain executable with the same
    # switches and its own SHA-256.
    exe_url = "https://example.com/downloads/sample-editor-setup.exe"
    result = run(*kit, "--single-file", "--winget", path("single-manifests"), "--installer-url", exe_url,
                 path("full.txt"), product, path("single"))
    check(result.returncode == 0, "--single-file --winget: exit code %d: %s" % (result.returncode, result.stderr))
    check(os.listdir(path("single")) == ["setup.exe"], "--single-file wrote %s" % os.listdir(path("single")))
    check(not os.path.exists(path("single.zip")), "--single-file wrote a zip")
    with open(path("single", "setup.exe"), "rb") as f:
        single_bytes = f.read()
    with open(path("single-manifests", *folder[1:], identifier + ".installer.yaml"), encoding="utf-8") as f:
        single = yaml.safe_load(f)
    check(single["InstallerType"] == "exe", "single file: InstallerType %r" % single.get("InstallerType"))
    check("NestedInstallerType" not in single and "NestedInstallerFiles" not in single,
          "single file: a nested installer is named")
    check(single["InstallerSwitches"] == installer["InstallerSwitches"], "single file: other switches")
    check(single["Installers"][0]["InstallerUrl"] == exe_url, "single file: InstallerUrl")
    check(single["Installers"][0]["InstallerSha256"] == hashlib.sha256(single_bytes).hexdigest().upper(),
          "single file: InstallerSha256 is not setup.exe's")
    check(hashlib.sha256(single_bytes).hexdigest().upper() in result.stdout, "single file: SHA-256 not reported")
    # Packed again over itself: an earlier single-file distribution is replaced.
    result = run(*kit, "--single-file", "--compress", "max", path("full.txt"), product, path("single"))
    check(result.returncode == 0, "--single-file over an earlier one: exit code %d: %s" % (result.returncode,
                                                                                           result.stderr))

if failures:
    sys.exit(1)
print("zip and winget manifests read back as written")
