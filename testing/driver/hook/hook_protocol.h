// hook_protocol.h - what the driver and bench_fonthook.dll agree on.
//
// Some facts about a window exist only inside the process that owns it: a font
// handle or an icon handle means nothing elsewhere (WM_GETFONT even answers 0
// across processes). The driver therefore hooks the window's thread with the
// DLL's hook procedure and sends the window a registered message; the hook
// runs inside the program, reads the facts and writes them into a named shared
// section that the driver created for this one request.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace bench::hook {

// The hook procedure exported by bench_fonthook.dll.
constexpr char kProcName[] = "BenchHookProc";
// Registered message sent to the target window: wParam is the driver's
// process id, lParam the request number; together they name the section.
constexpr char kRequestMessage[] = "KestrowBenchHookRequest";

enum class Request : uint32_t {
    Fonts = 1,  // the font of every child of the target window
    Icon = 2,   // the kind of icon in the message box static (id 0x440)
};

// Icon kinds as the hook reports them; the driver maps them onto IconKind.
enum class Icon : int32_t { None = 0, Error = 1, Question = 2, Warning = 3, Information = 4, Other = 5 };

// The static that holds a message box's icon.
constexpr int kMessageBoxIconId = 0x440;

struct FontRecord {
    uint64_t hwnd;
    int32_t hasFont;  // 0 when WM_GETFONT answered 0 (the system font)
    int32_t height;   // lfHeight
    int32_t weight;   // lfWeight
    int32_t textWidth;   // the control's text drawn on one line in its font,
    int32_t textHeight;  // measured inside the program (GetTextExtentPoint32)
    char face[LF_FACESIZE];
};

constexpr uint32_t kMaxFontRecords = 256;

struct Section {
    Request request;
    uint32_t answered;  // set last by the hook, so the driver can tell it ran
    uint32_t fontCount;
    uint32_t fontTotal;  // children seen, which may exceed kMaxFontRecords
    Icon icon;
    FontRecord fonts[kMaxFontRecords];
};

inline void SectionName(DWORD driverProcessId, DWORD requestNumber, char (&name)[64]) {
    std::snprintf(name, sizeof name, "KestrowBenchHook-%lu-%lu",
                  static_cast<unsigned long>(driverProcessId), static_cast<unsigned long>(requestNumber));
}

}  // namespace bench::hook
