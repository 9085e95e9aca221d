// The entry point of setup.exe and uninst.exe, linked in place of the MinGW
// start-up code (-nostartfiles): that code parses the command line for a C
// runtime the programs do not use, sets up thread-local storage, the runtime
// pseudo-relocations of data imported from DLLs, an exception filter and
// atexit handling, and imports msvcrt for it, several kilobytes in all. The
// programs need none of it: they import no data, read their command line
// themselves (ProgramCommandLine), take their show state from the system at
// the first ShowWindow, and end through ExitProcess, which no destructor of a
// static object ever preceded.
#include <windows.h>

#include <cstddef>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// The linker's list of static constructors: -1, the constructors, 0.
extern "C" void (*__CTOR_LIST__[])();

// Windows starts a 32-bit program with its stack aligned to 4 bytes only;
// the compiler's code expects 16 (the SHA instructions' vectors among it).
extern "C" __attribute__((force_align_arg_pointer, noreturn)) void ProgramStart() {
    // Static objects are constructed first (the journal's and the
    // transcript's), last in the list first, as GCC's own start-up code does.
    std::size_t count = 0;
    while (__CTOR_LIST__[count + 1] != nullptr) ++count;
    while (count > 0) __CTOR_LIST__[count--]();
    char noArguments[] = "";
    ExitProcess(WinMain(GetModuleHandleA(nullptr), nullptr, noArguments, SW_SHOWDEFAULT));
}
