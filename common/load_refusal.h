// The words for each refusal of the Install.log loader (install_log.h), for
// the packager's tools: logcheck tells where a file is refused and why, and
// kestrow-pack the same of the log it would write. The programs tell only
// "damaged" and never link this file, so none of its text costs them bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/install_log.h"
#include "common/paths.h"

// Why a name breaks the loader's rule for names, said of the name as "it":
// "it holds a colon (at column 2) (a drive or a stream)". `column`, 1-based
// in the name, is left out when 0. Empty for PathProblem::None.
std::string DescribePathProblem(PathProblem problem, std::size_t column);

// Where and why the loader refused `data`, the whole file, with `failure` as
// ReadInstallLog gave it: lines of text, each ending with "\n"; the first
// names the line and the reason, any further one, indented by two blanks,
// says how to mend a common cause (a byte-order mark, LF line ends, UTF-8).
std::string DescribeLoadFailure(const LoadFailure& failure, const std::string& data);

// A text of the log for a report: in double quotes, control characters as \xNN.
std::string QuoteLogText(const std::string& text);

// The first `count` lines of `data` as the loader reads them, whole.
std::vector<std::string> LogLines(const std::string& data, std::size_t count);
