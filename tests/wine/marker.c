/* marker.exe - a stand-in for a product's program in the end-to-end tests.
 *
 * It opens no window: it appends one line to C:\marker.log and ends. The
 * tests copy it into product folders under other names (tool.exe,
 * viewer.EXE, ...), let the installer open or start those copies, and read
 * the lines back to learn what was started, from which folder and in which
 * order.
 *
 * A line holds five fields separated by tabs, which no path contains:
 *   the process's creation time (16 hexadecimal digits of a FILETIME): the
 *       copies run side by side and may write out of order, but the system
 *       stamps each one when its starter creates it, so this time gives the
 *       order in which they were started;
 *   the show command its starter asked for (decimal), or -1 when none;
 *   the program's own full path;
 *   its current folder, as Windows reports it;
 *   its whole command line.
 * and ends with CR LF. */
#include <windows.h>

#define MARKER_LOG "C:\\marker.log"

static void AppendText(char* line, int* used, int capacity, const char* text) {
    while (*text != '\0' && *used < capacity - 1) line[(*used)++] = *text++;
    line[*used] = '\0';
}

static void AppendHex64(char* line, int* used, int capacity, ULONGLONG value) {
    static const char digits[] = "0123456789ABCDEF";
    char text[17];
    int i;
    for (i = 15; i >= 0; --i) {
        text[i] = digits[value & 0xF];
        value >>= 4;
    }
    text[16] = '\0';
    AppendText(line, used, capacity, text);
}

static void AppendDecimal(char* line, int* used, int capacity, int value) {
    char text[12];
    int length = 0;
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    if (value < 0) AppendText(line, used, capacity, "-");
    do {
        text[length++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (length > 0 && *used < capacity - 1) line[(*used)++] = text[--length];
    line[*used] = '\0';
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
    static char line[3 * MAX_PATH + 32768];
    char program[MAX_PATH] = "";
    char folder[MAX_PATH] = "";
    FILETIME created, ended, kernel, user;
    STARTUPINFOA startup;
    ULONGLONG creation = 0;
    int used = 0;
    HANDLE lock;
    HANDLE log;
    DWORD written;
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)show;

    if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        creation = ((ULONGLONG)created.dwHighDateTime << 32) | created.dwLowDateTime;
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    GetModuleFileNameA(NULL, program, sizeof program);
    GetCurrentDirectoryA(sizeof folder, folder);

    AppendHex64(line, &used, sizeof line, creation);
    AppendText(line, &used, sizeof line, "\t");
    AppendDecimal(line, &used, sizeof line,
                  (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? (int)startup.wShowWindow : -1);
    AppendText(line, &used, sizeof line, "\t");
    AppendText(line, &used, sizeof line, program);
    AppendText(line, &used, sizeof line, "\t");
    AppendText(line, &used, sizeof line, folder);
    AppendText(line, &used, sizeof line, "\t");
    AppendText(line, &used, sizeof line, GetCommandLineA());
    AppendText(line, &used, sizeof line, "\r\n");

    /* Copies started together take turns, so that no line is torn. */
    lock = CreateMutexA(NULL, FALSE, "kestrow-marker-log");
    if (lock != NULL) WaitForSingleObject(lock, INFINITE);
    log = CreateFileA(MARKER_LOG, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (log != INVALID_HANDLE_VALUE) {
        WriteFile(log, line, (DWORD)used, &written, NULL);
        CloseHandle(log);
    }
    if (lock != NULL) {
        ReleaseMutex(lock);
        CloseHandle(lock);
    }
    return log == INVALID_HANDLE_VALUE ? 1 : 0;
}
