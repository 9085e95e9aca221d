// toolkit_probe twice
// Registers the same window class twice through the toolkit, as no program
// of the kit ever should: the second time must end the program.
#include <windows.h>

#include <cstring>

#include "common/win/fatal.h"
#include "common/win/toolkit.h"

void EndProgram(unsigned exitCode) {
    ExitProcess(exitCode);
}

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "twice") != 0) return 2;
    RegisterWindowClass(DefWindowProcA, "ProbeClass", nullptr, nullptr);
    RegisterWindowClass(DefWindowProcA, "ProbeClass", nullptr, nullptr);
    return 3;  // not reached: the second registration ends the program
}
