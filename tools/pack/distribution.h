// The packaging tool's file work: listing a product folder, writing the
// distribution folder, signing its two programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/pack.h"
#include "tools/pack/payload_pack.h"

// Everything below `folder`, sorted by path, each path relative to it. The
// file `skip` is left out when it lies in the folder: the description may be
// kept beside the product's files. A symbolic link is listed as what it
// leads to when that is a file, else as a link (ProductItem); links to
// folders are not entered. False with `error` when the folder cannot be read.
bool ListProduct(const std::filesystem::path& folder, const std::filesystem::path& skip,
                 std::vector<ProductItem>& items, std::string& error);

struct KitPrograms {
    std::filesystem::path Setup;
    std::filesystem::path Uninstaller;
};

// An Authenticode certificate: a PKCS#12 file and a file whose first line is
// its password. The password goes to osslsigncode through the file, never on
// a command line, where any user could read it in the process list.
// With a time-stamp authority's address, each signature is counter-signed
// by it (RFC 3161), so that it stays valid after the certificate expires.
struct Signing {
    std::filesystem::path Pkcs12;
    std::filesystem::path PasswordFile;
    std::string TimestampUrl;  // empty: no time stamp
};

// Why `output` cannot receive a distribution, or empty: it may not exist
// yet, be empty, or hold an earlier distribution (setup.exe and
// Install.log, or a stamped setup.exe alone), which is replaced as a whole; it may not lie inside the
// product folder nor hold it.
std::string CheckOutputFolder(const std::filesystem::path& product, const std::filesystem::path& output);

// Writes the distribution: the product files, setup.exe, the uninstaller
// under its listed name and Install.log; signs the two programs when
// `signing` is given; then loads the written Install.log with the programs'
// loader and checks every listed file. It all happens in a sibling folder,
// which replaces `output` only when everything succeeded, so a failure
// leaves `output` as it was.
bool WriteDistribution(const Plan& plan, const std::filesystem::path& product, const KitPrograms& kit,
                       const Signing* signing, const std::filesystem::path& output, std::string& error);

// Writes a single-file distribution: `output` then holds one setup.exe, the
// kit's program followed by the payload (tools/pack/payload_pack.h) of
// Install.log, the uninstaller and every listed file, and a version-2 stamp
// with the same texts and digests as a folder distribution's and the
// payload's size and SHA-256; signed last, so that the signature covers it
// all. The listed files are written and checked in a sibling folder first
// (the uninstaller signed there, before its digest is taken), and the
// written setup.exe is read back as the installer finds its payload. A
// failure leaves `output` as it was.
bool WriteSingleFileDistribution(const Plan& plan, const std::filesystem::path& product, const KitPrograms& kit,
                                 const Signing* signing, Compression compression,
                                 const std::filesystem::path& output, PayloadSummary& summary, std::string& error);

// Signs one program in place with osslsigncode, SHA-256, time-stamped when
// the signing names an authority (osslsigncode -ts). Without a time stamp and
// with SOURCE_DATE_EPOCH set, the signature carries that time instead of the
// current one, so the same inputs sign to the same bytes.
bool SignProgram(const std::filesystem::path& program, const Signing& signing, std::string& error);

// The place of the distribution's zip archive: beside the distribution
// folder, its name with ".zip" ("dist" gives "dist.zip").
std::filesystem::path ZipPathFor(const std::filesystem::path& output);

// Why the distribution of `plan` could not be one zip archive (see zip.h:
// a limit of the format it would pass), worked out before anything is
// written from the sizes of the product's files and the kit's programs, with
// room for the stamp and, when `sign`, for the signatures; empty when it can.
std::string ZipLimitProblem(const Plan& plan, const std::filesystem::path& product, const KitPrograms& kit, bool sign);

// Writes every file below `folder` into one zip archive at `zip` (see zip.h:
// the same files give the same bytes), replacing it only once it is whole,
// and gives its SHA-256 in `sha256` (upper-case hex).
bool WriteZipOf(const std::filesystem::path& folder, const std::filesystem::path& zip, std::string& sha256,
                std::string& error);

// Writes `data` to `path` through a sibling temporary file, which replaces
// `path` only once it is whole.
bool WriteFileInOneStep(const std::filesystem::path& path, const std::string& data, std::string& error);

// A path for messages and for the file system, from UTF-8 and back.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);
