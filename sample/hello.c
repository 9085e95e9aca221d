/* The sample product's program: a tiny window that says hello. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    MessageBoxA(NULL, "Ol\xE1! O programa de exemplo est\xE1 instalado.", "Kestrow Sample", MB_OK | MB_ICONINFORMATION);
    return 0;
}
