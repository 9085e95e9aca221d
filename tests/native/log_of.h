// A parsed log built straight from (file name, label) pairs, for tests of
// what is decided from a log's entries.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/install_log.h"

inline InstallLog LogOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    static InstallLog log;
    std::memset(&log, 0, sizeof log);
    log.EntryCount = static_cast<std::uint16_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        LogEntry& entry = log.Entries[i + 1];
        entry.FileName.Length = static_cast<unsigned char>(entries[i].first.size());
        std::memcpy(entry.FileName.Text, entries[i].first.c_str(), entries[i].first.size() + 1);
        entry.Label.Length = static_cast<unsigned char>(entries[i].second.size());
        std::memcpy(entry.Label.Text, entries[i].second.c_str(), entries[i].second.size() + 1);
    }
    return log;
}
