// Reading the description file a person writes for a product (the format is
// documented in pack.h). Values come out in Windows-1252; a character that
// Windows-1252 cannot hold is reported with its line and column.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/pack/pack.h"

struct ConversionFailure;

struct DescribedValue {
    std::string Text;        // Windows-1252
    unsigned Line = 0;       // 0: the description does not set it
    std::size_t Column = 0;  // where the value starts
    bool Readable = true;    // false: reported already, as it could not be converted
};

struct DescribedFile {
    std::string Name;     // Windows-1252, '\' between folders
    std::string Label;    // Windows-1252
    std::string Written;  // the name as the line writes it, UTF-8
    unsigned Line = 0;
    std::size_t NameColumn = 0;
    std::size_t LabelColumn = 0;
};

struct Description {
    DescribedValue Product;
    DescribedValue Folder;
    DescribedValue Group;
    DescribedValue Uninstaller;
    // Optional details for the system's list of installed programs.
    DescribedValue Version;
    DescribedValue Publisher;
    DescribedValue Url;
    std::vector<DescribedFile> Files;  // in the order of the description
};

// `name` is how messages name the file ("product.txt:4:9: ...").
Description ParseDescription(const std::string& text, const std::string& name, std::vector<Problem>& problems);

// What in a text could not be converted to Windows-1252 ("the character
// "ő" (U+0151), which ..."), and what to do about it in the description.
std::string DescribeUnconvertible(const ConversionFailure& failure);
std::string FixUnconvertible(const ConversionFailure& failure);
