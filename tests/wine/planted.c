/* planted.dll - a DLL planted beside the programs under the names of DLLs
 * that system libraries load, in the DLL planting tests.
 *
 * When any process loads it, it appends one line to C:\planted.log: its own
 * full path, a tab, the path of the program that loaded it, CR LF. Then it
 * refuses to stay loaded (DllMain answers FALSE), so the program goes on as
 * far as it can without it and one run shows every planted name it loads.
 *
 * Built without the C runtime: it imports kernel32 only, so it loads under
 * any name, msvcrt.dll's included. */
#include <windows.h>

#define PLANTED_LOG "C:\\planted.log"

static void AppendText(char* line, int* used, int capacity, const char* text) {
    while (*text != '\0' && *used < capacity - 1) line[(*used)++] = *text++;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    char line[2 * MAX_PATH + 4];
    char path[MAX_PATH];
    int used = 0;
    HANDLE log;
    DWORD written;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;

    path[GetModuleFileNameA(self, path, MAX_PATH - 1)] = '\0';
    AppendText(line, &used, sizeof line, path);
    AppendText(line, &used, sizeof line, "\t");
    path[GetModuleFileNameA(NULL, path, MAX_PATH - 1)] = '\0';
    AppendText(line, &used, sizeof line, path);
    AppendText(line, &used, sizeof line, "\r\n");

    log = CreateFileA(PLANTED_LOG, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, NULL);
    if (log != INVALID_HANDLE_VALUE) {
        WriteFile(log, line, (DWORD)used, &written, NULL);
        CloseHandle(log);
    }
    return FALSE;
}
