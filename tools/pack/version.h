// The version the packager's tools report with --version.
#pragma once

inline constexpr char ToolsVersion[] = "1.0";
// The Install.log format they write and check: its first header line.
inline constexpr char LogFormatName[] = "QUORVEL Kestrow 2.0";
