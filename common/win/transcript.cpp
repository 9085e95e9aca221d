#include "common/win/transcript.h"

#include "common/kit_version.h"
#include "common/paths.h"
#include "common/transcript_format.h"
#include "common/win/file_ops.h"
#include "common/win/run_time_call.h"
#include "common/win/wide_text.h"

namespace {

constexpr int LineCapacity = 2048;

HANDLE Transcript = INVALID_HANDLE_VALUE;
char OpenedPath[PathCapacity];

// The first line says which run this is; it names the product, which is
// known only once the log has loaded. The lines noted before it are held
// here meanwhile, and written after it.
bool HeaderWritten = true;
SYSTEMTIME OpenedAt;
char Held[16384];
DWORD HeldLength = 0;

void WriteBytes(const char* bytes, DWORD length) {
    DWORD written = 0;
    WriteFile(Transcript, bytes, length, &written, nullptr);
}

// A line is gathered as UTF-16, from UTF-8 parts and UTF-16 paths alike.
struct Line {
    wchar_t Text[LineCapacity];
    int Length = 0;
    char Utf8[3 * LineCapacity];

    // Every line begins with the time it was written; the first line with
    // the time the transcript was opened.
    void Start(const SYSTEMTIME* at = nullptr) {
        SYSTEMTIME now;
        if (at != nullptr) now = *at;
        else GetSystemTime(&now);
        ClockTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
        char stamp[TimestampCapacity];
        FormatTimestamp(time, stamp);
        Length = 0;
        Add(stamp);
        Add(" ");
    }
    // A part that does not fit is cut; a byte that is no UTF-8 shows as
    // U+FFFD.
    void Add(const char* part) {
        std::size_t length = TextLength(part);
        for (std::size_t pos = 0; pos < length && Length < LineCapacity - 4;) {
            char32_t c = 0;
            if (!DecodeUtf8(part, length, pos, c)) {
                c = 0xFFFD;
                ++pos;
            }
            if (c >= 0x10000) {
                c -= 0x10000;
                Text[Length++] = static_cast<wchar_t>(0xD800 + (c >> 10));
                Text[Length++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            } else {
                Text[Length++] = static_cast<wchar_t>(c);
            }
        }
    }
    void Add(const wchar_t* part) {
        while (*part != L'\0' && Length < LineCapacity - 3) Text[Length++] = *part++;
    }
    void Write() {
        if (Transcript == INVALID_HANDLE_VALUE) return;
        // A message's own line ends would split its line in two.
        for (int i = 0; i < Length; ++i) {
            if (Text[i] < L' ') Text[i] = L' ';
        }
        Text[Length++] = L'\r';
        Text[Length++] = L'\n';
        int bytes = WideCharToMultiByte(CP_UTF8, 0, Text, Length, Utf8, sizeof Utf8, nullptr, nullptr);
        if (bytes <= 0) return;
        if (!HeaderWritten) {
            if (HeldLength + static_cast<DWORD>(bytes) <= sizeof Held) {
                CopyMemory(Held + HeldLength, Utf8, bytes);
                HeldLength += static_cast<DWORD>(bytes);
                return;
            }
            // More than the first line may wait for: it goes out as far as known.
            WriteTranscriptHeader("", "");
        }
        WriteBytes(Utf8, static_cast<DWORD>(bytes));
    }
};

Line NextLine;
Line HeaderLine;

using NameFunctionW = BOOL(WINAPI*)(wchar_t*, DWORD*);
using NameFunctionA = BOOL(WINAPI*)(char*, DWORD*);

// The name of the computer or of the user, by the UTF-16 call where the
// system has one (looked up at run time: the Windows 95 family has only
// stubs), else by the ANSI one.
void AddName(Line& line, const char* library, const char* wideName, NameFunctionA ansi) {
    auto wide = FindCall<NameFunctionW>(library, wideName);
    wchar_t name[257];
    DWORD size = 257;
    if (wide != nullptr && wide(name, &size)) {
        MakeHeaderValue(name);
        line.Add(name);
        return;
    }
    char ansiName[257];
    size = sizeof ansiName;
    if (!ansi(ansiName, &size)) ansiName[0] = '\0';
    char utf8Name[Utf8BytesFor(257)];
    AnsiToUtf8(ansiName, utf8Name);
    MakeHeaderValue(utf8Name);
    line.Add(utf8Name);
}

}  // namespace

bool SilentRun = false;
bool SuppressBoxes = false;
bool NoDesktopShortcuts = false;
bool NoExecFiles = false;

void OpenTranscript(const char* path, bool continuesARun) {
    if (*path == '\0') return;
    // Others may append too: the uninstaller's copy adds its last lines
    // while the next run of either program may already have started.
    Transcript = OpenByName(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL);
    CopyText(OpenedPath, path);
    if (Transcript == INVALID_HANDLE_VALUE) return;
    // A new file starts with UTF-8's byte-order mark, so that viewers that
    // would take it for the ANSI code page read it right.
    DWORD high = 0;
    if (GetFileSize(Transcript, &high) == 0 && high == 0) WriteBytes("\xEF\xBB\xBF", 3);
    HeaderWritten = continuesARun;
    HeldLength = 0;
    GetSystemTime(&OpenedAt);
}

void OpenNewTranscript(const char* path) {
    Transcript = OpenByName(path, FILE_APPEND_DATA, FILE_SHARE_READ, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    CopyText(OpenedPath, path);
    if (Transcript == INVALID_HANDLE_VALUE) return;
    WriteBytes("\xEF\xBB\xBF", 3);
    HeaderWritten = false;
    HeldLength = 0;
    GetSystemTime(&OpenedAt);
}

void WriteTranscriptHeader(const char* product, const char* version) {
    if (Transcript == INVALID_HANDLE_VALUE || HeaderWritten) return;
    HeaderWritten = true;
    HeaderLine.Start(&OpenedAt);
    HeaderLine.Add("kestrow ");
    HeaderLine.Add(KitVersion);
    HeaderLine.Add(" program=\"");
    char program[PathCapacity];
    if (!OwnProgramFile(program)) program[0] = '\0';
    char programName[PathCapacity] = "";
    CopyText(programName, program + FolderPartLength(program));
    MakeHeaderValue(programName);
    HeaderLine.Add(programName);
    HeaderLine.Add("\" computer=\"");
    AddName(HeaderLine, "kernel32.dll", "GetComputerNameW", GetComputerNameA);
    HeaderLine.Add("\" user=\"");
    AddName(HeaderLine, "advapi32.dll", "GetUserNameW", GetUserNameA);
    char value[Utf8BytesFor(256)] = "";
    CopyText(value, product);
    MakeHeaderValue(value);
    HeaderLine.Add("\" product=\"");
    HeaderLine.Add(value);
    CopyText(value, version);
    MakeHeaderValue(value);
    HeaderLine.Add("\" version=\"");
    HeaderLine.Add(value);
    HeaderLine.Add("\"");
    HeaderLine.Write();
    WriteBytes(Held, HeldLength);
    HeldLength = 0;
}

void NoteResult(unsigned exitCode) {
    if (Transcript == INVALID_HANDLE_VALUE) return;
    WriteTranscriptHeader("", "");
    char code[16] = "";
    AppendNumber(code, exitCode, 10);
    AppendText(code, " ");
    Note("result: ", code, ExitCodeMeaning(exitCode));
}

const char* TranscriptPath() {
    return Transcript != INVALID_HANDLE_VALUE ? OpenedPath : "";
}

void CloseTranscript() {
    if (Transcript == INVALID_HANDLE_VALUE) return;
    WriteTranscriptHeader("", "");
    CloseHandle(Transcript);
    Transcript = INVALID_HANDLE_VALUE;
}

void Note(const char* a, const char* b, const char* c, const char* d) {
    if (Transcript == INVALID_HANDLE_VALUE) return;
    NextLine.Start();
    NextLine.Add(a);
    NextLine.Add(b);
    NextLine.Add(c);
    NextLine.Add(d);
    NextLine.Write();
}

void NoteWide(const char* a, const wchar_t* path, const char* c) {
    if (Transcript == INVALID_HANDLE_VALUE) return;
    NextLine.Start();
    NextLine.Add(a);
    NextLine.Add(path);
    NextLine.Add(c);
    NextLine.Write();
}

namespace {

bool DiskFullMet;  // an error noted was a full disk

// The system's text for an error, without the line end it ends with.
void ReasonFor(DWORD error, char (&reason)[Utf8BytesFor(512)]) {
    char ansi[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, ansi,
                                  sizeof ansi, nullptr);
    // The system's texts end with a line end; a line of the transcript does not.
    while (length > 0 && (ansi[length - 1] == '\r' || ansi[length - 1] == '\n' || ansi[length - 1] == ' ')) {
        --length;
    }
    ansi[length] = '\0';
    AnsiToUtf8(ansi, reason);
    if (length == 0) wsprintfA(reason, "error %lu", error);
}

}  // namespace

bool IsDiskFull(DWORD error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

bool DiskFullNoted() {
    return DiskFullMet;
}

void NoteError(const char* what, const char* path, DWORD error) {
    DiskFullMet = DiskFullMet || IsDiskFull(error);
    if (Transcript == INVALID_HANDLE_VALUE) return;
    char reason[Utf8BytesFor(512)];
    ReasonFor(error, reason);
    Note(what, path, IsDiskFull(error) ? ": the disk is full: " : ": ", reason);
}

void NoteErrorWide(const char* what, const wchar_t* path, DWORD error) {
    DiskFullMet = DiskFullMet || IsDiskFull(error);
    if (Transcript == INVALID_HANDLE_VALUE) return;
    char reason[Utf8BytesFor(512)];
    ReasonFor(error, reason);
    NextLine.Length = 0;
    NextLine.Add(what);
    NextLine.Add(path);
    NextLine.Add(IsDiskFull(error) ? ": the disk is full: " : ": ");
    NextLine.Add(reason);
    NextLine.Write();
}

namespace {

using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

// MessageBoxW on the NT family; MessageBoxA in the ANSI code page on the
// Windows 95 family, where every text the box can show came from that code
// page.
int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT flags) {
    static auto wide = HasUnicodeFiles() ? FindLoadedCall<MessageBoxFunction>("user32.dll", "MessageBoxW") : nullptr;
    if (wide != nullptr) {
        static wchar_t wideText[4096];
        wchar_t wideCaption[256];
        ToWide(text, wideText);
        ToWide(caption != nullptr ? caption : "", wideCaption);
        return wide(owner, wideText, caption != nullptr ? wideCaption : nullptr, flags);
    }
    static char ansiText[8192];
    char ansiCaption[512];
    ToAnsiForShowing(text, ansiText, sizeof ansiText);
    ToAnsiForShowing(caption != nullptr ? caption : "", ansiCaption, sizeof ansiCaption);
    return MessageBoxA(owner, ansiText, caption != nullptr ? ansiCaption : nullptr, flags);
}

}  // namespace

int ShowComposedBox(HWND owner, const char* text, const char* windows1252Caption, UINT flags) {
    char caption[256] = "";
    if (windows1252Caption != nullptr) CopyWindows1252(caption, windows1252Caption);
    Note(SuppressBoxes ? "message (not shown): " : "message: ", windows1252Caption != nullptr ? caption : "Error", ": ",
         text);
    if (SuppressBoxes) return IDOK;
    return MessageBoxUtf8(owner, text, windows1252Caption != nullptr ? caption : nullptr, flags);
}

int ShowBox(HWND owner, const char* text, const char* caption, UINT flags) {
    static char utf8[2048];
    utf8[0] = '\0';
    CopyWindows1252(utf8, text);
    return ShowComposedBox(owner, utf8, caption, flags);
}
