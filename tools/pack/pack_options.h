// kestrow-pack's command line, read into what the run needs. Pure: the words
// come in as UTF-8 (pack_main.cpp gets them from the system), nothing is
// looked up on disk, and every usage error is a message for the user.
#pragma once

#include <string>
#include <vector>

#include "tools/pack/payload_pack.h"

struct PackOptions {
    enum class Action { Pack, Help, Version };
    Action Run = Action::Pack;
    // The three positional words, UTF-8.
    std::string Description;
    std::string Product;
    std::string Output;
    // Each optional, UTF-8; empty when not given.
    std::string Setup;         // --setup
    std::string Uninstaller;   // --uninstaller
    std::string Pkcs12;        // --sign
    std::string PasswordFile;  // --password-file
    std::string Timestamp;     // --timestamp: the time-stamp authority's web address (RFC 3161)
    bool Zip = false;          // --zip, and implied by --winget
    std::string Winget;        // --winget: the folder for the winget manifest
    std::string ZipUrl;        // --zip-url: where winget downloads the zip from
    bool SingleFile = false;   // --single-file: one setup.exe carrying the whole distribution
    Compression Compress = Compression::Fast;  // --compress, with --single-file
    std::string InstallerUrl;  // --installer-url: where winget downloads the single setup.exe from
};

struct PackOptionsResult {
    PackOptions Options;
    std::string Error;  // a usage error, without the program's name; empty when none
};

// Reads the words after the program's name, in order. --help (-h) and
// --version end the reading where they stand, as the words before them were
// read without error; an option's value is the next word, whatever it is.
PackOptionsResult ParsePackOptions(const std::vector<std::string>& arguments);
