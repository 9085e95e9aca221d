// font_hook.cpp - bench_fonthook.dll: the driver's eyes inside the program
// under test (see hook_protocol.h). The driver sets BenchHookProc as a
// WH_CALLWNDPROC hook on the thread of the window it asks about; Windows then
// loads this DLL into that program and calls the hook there.
#include "hook_protocol.h"

#include <cstring>

namespace {

using bench::hook::FontRecord;
using bench::hook::Icon;
using bench::hook::Section;

BOOL CALLBACK RecordFont(HWND child, LPARAM data) {
    auto* section = reinterpret_cast<Section*>(data);
    ++section->fontTotal;
    if (section->fontCount == bench::hook::kMaxFontRecords) return TRUE;
    FontRecord& record = section->fonts[section->fontCount++];
    record.hwnd = reinterpret_cast<uintptr_t>(child);
    auto font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
    LOGFONTA logFont{};
    if (font && GetObjectA(font, sizeof logFont, &logFont) == sizeof logFont) {
        record.hasFont = 1;
        record.height = logFont.lfHeight;
        record.weight = logFont.lfWeight;
        std::memcpy(record.face, logFont.lfFaceName, sizeof record.face);
        char text[1024];
        int length = GetWindowTextA(child, text, sizeof text);
        HDC dc = GetDC(child);
        HGDIOBJ before = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, length, &extent);
        SelectObject(dc, before);
        ReleaseDC(child, dc);
        record.textWidth = extent.cx;
        record.textHeight = extent.cy;
    }
    return TRUE;
}

// The shared system icons are loaded once per process, so inside the program
// the box's icon handle is one of these exactly when the box shows that icon.
Icon MessageBoxIcon(HWND box) {
    HWND holder = GetDlgItem(box, bench::hook::kMessageBoxIconId);
    auto icon = holder ? reinterpret_cast<HICON>(SendMessageA(holder, STM_GETICON, 0, 0)) : nullptr;
    if (!icon) return Icon::None;
    struct Known {
        LPCSTR resource;
        Icon kind;
    };
    static const Known known[] = {
        {IDI_ERROR, Icon::Error},
        {IDI_QUESTION, Icon::Question},
        {IDI_WARNING, Icon::Warning},
        {IDI_INFORMATION, Icon::Information},
    };
    for (const Known& k : known) {
        if (LoadIconA(nullptr, k.resource) == icon) return k.kind;
    }
    return Icon::Other;
}

void Answer(HWND window, DWORD driverProcessId, DWORD requestNumber) {
    char name[64];
    bench::hook::SectionName(driverProcessId, requestNumber, name);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!mapping) return;
    auto* section = static_cast<Section*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Section)));
    if (section) {
        switch (section->request) {
        case bench::hook::Request::Fonts:
            EnumChildWindows(window, RecordFont, reinterpret_cast<LPARAM>(section));
            break;
        case bench::hook::Request::Icon:
            section->icon = MessageBoxIcon(window);
            break;
        }
        section->answered = 1;
        UnmapViewOfFile(section);
    }
    CloseHandle(mapping);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK BenchHookProc(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT request = RegisterWindowMessageA(bench::hook::kRequestMessage);
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == request)
        Answer(call->hwnd, static_cast<DWORD>(call->wParam), static_cast<DWORD>(call->lParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
