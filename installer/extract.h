// "setup.exe -extract DIR": writes the distribution the program carries as a
// folder distribution, for an administrator who wants to look inside, and
// changes nothing else (no registry, no journal, no shortcut).
#pragma once

// Runs the whole extraction from the command line (the folder is argument 2)
// and ends the program: 0 when the folder holds the distribution, 1 when
// nothing was extracted (no payload, a damaged one, a folder that is not
// empty, a file that could not be written).
[[noreturn]] void ExtractDistribution(const char* commandLine);
