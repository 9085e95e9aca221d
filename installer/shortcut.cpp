#include "installer/shortcut.h"

#include <objbase.h>
#include <shlobj.h>

#include "common/texts.h"
#include "common/win/file_ops.h"
#include "common/win/fatal.h"
#include "common/win/wide_text.h"

namespace {

bool ComStarted = false;

// Releases its interface on every path, a fatal error's included (the fatal
// path ends the process, so the release there is the system's).
template <class Interface> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* operator->() const { return pointer_; }
    Interface* Get() const { return pointer_; }
    void** Out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

[[noreturn]] void ShellLinkFailure(const char* what, HRESULT result) {
    char message[128];
    wsprintfA(message, "%s (0x%08X)", what, static_cast<unsigned>(result));
    FatalError(texts::ShellLinkErrorName, message);
}

bool IsEmpty(const char* text) {
    return text == nullptr || text[0] == '\0';
}
bool IsEmpty(const wchar_t* text) {
    return text == nullptr || text[0] == L'\0';
}

// The setters in their fixed order, each under its condition; their results
// are not looked at.
template <class Link, class Char>
void ApplySettings(Link& link, const Char* description, const Char* target, const Char* arguments,
                   const Char* workingDirectory, const Char* iconFile, int iconIndex, int showCommand, WORD hotkey) {
    static const Char empty[1] = {0};
    link->SetPath(target);
    link->SetArguments(arguments != nullptr ? arguments : empty);
    if (!IsEmpty(workingDirectory)) link->SetWorkingDirectory(workingDirectory);
    if (!IsEmpty(iconFile)) link->SetIconLocation(iconFile, iconIndex);
    link->SetShowCmd(showCommand);
    if (!IsEmpty(description)) link->SetDescription(description);
    if (hotkey != 0) link->SetHotkey(hotkey);
}

// The link object writes its bytes into memory, and they go into the file
// as file_ops.h reaches a file below a folder: by a handle reached level by
// level from the link's own folder where the system allows. A link or a
// hard link in the shortcut's place is refused, never written through.
bool WriteThroughHandle(ComPtr<IUnknown>& object, const wchar_t* linkFile) {
    ComPtr<IPersistStream> persist;
    if (FAILED(object->QueryInterface(IID_IPersistStream, persist.Out()))) return false;
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, reinterpret_cast<IStream**>(stream.Out()))) ||
        FAILED(persist->Save(stream.Get(), TRUE))) {
        return false;
    }
    ULARGE_INTEGER end = {};
    LARGE_INTEGER zero = {};
    HGLOBAL memory = nullptr;
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &end)) || end.HighPart != 0 ||
        FAILED(GetHGlobalFromStream(stream.Get(), &memory))) {
        return false;
    }
    std::size_t folder = WideFolderLength(linkFile);
    FileBelow file;
    if (folder == 0 || !file.Open(linkFile, folder, GENERIC_WRITE, Disposition::ExistingOrNew, false) ||
        file.Links() > 1 || !SetEndOfFile(file.Handle())) {
        return false;
    }
    const void* bytes = GlobalLock(memory);
    DWORD written = 0;
    bool saved = bytes != nullptr && WriteFile(file.Handle(), bytes, end.LowPart, &written, nullptr) &&
                 written == end.LowPart;
    GlobalUnlock(memory);
    if (!saved && file.Made()) file.Delete();
    return saved;
}

template <class Link, class Char>
bool SaveShortcut(REFIID linkInterface, const wchar_t* linkFile, const Char* description, const Char* target,
                  const Char* arguments, const Char* workingDirectory, const Char* iconFile, int iconIndex,
                  int showCommand, WORD hotkey) {
    StartCom();
    ComPtr<IUnknown> object;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                      IID_IUnknown, object.Out());
    if (FAILED(result)) ShellLinkFailure("CoCreateInstance(CLSID_ShellLink) failed", result);

    ComPtr<Link> link;
    result = object->QueryInterface(linkInterface, link.Out());
    if (FAILED(result)) ShellLinkFailure("The shell link object offers no IShellLink", result);

    ApplySettings(link, description, target, arguments, workingDirectory, iconFile, iconIndex, showCommand, hotkey);

    return WriteThroughHandle(object, linkFile);
}

}  // namespace

void StartCom() {
    if (ComStarted) return;
    HRESULT result = CoInitialize(nullptr);
    if (FAILED(result)) {
        char message[64];
        wsprintfA(message, texts::CoInitializeFailed, static_cast<unsigned>(result));
        // The code in upper-case hexadecimal digits, after "(0x".
        CharUpperBuffA(message + sizeof "CoInitialize failed (0x" - 1, 8);
        FatalError(texts::ComErrorName, message);
    }
    ComStarted = true;
}

void EndCom() {
    if (!ComStarted) return;
    CoUninitialize();
    ComStarted = false;
}

bool SaveShortcutA(const wchar_t* linkFile, const char* description, const char* target, const char* arguments,
                   const char* workingDirectory, const char* iconFile, int iconIndex, int showCommand, WORD hotkey) {
    return SaveShortcut<IShellLinkA, char>(IID_IShellLinkA, linkFile, description, target, arguments,
                                           workingDirectory, iconFile, iconIndex, showCommand, hotkey);
}

bool SaveShortcutW(const wchar_t* linkFile, const wchar_t* description, const wchar_t* target,
                   const wchar_t* arguments, const wchar_t* workingDirectory, const wchar_t* iconFile, int iconIndex,
                   int showCommand, WORD hotkey) {
    return SaveShortcut<IShellLinkW, wchar_t>(IID_IShellLinkW, linkFile, description, target, arguments,
                                              workingDirectory, iconFile, iconIndex, showCommand, hotkey);
}

bool SaveProgramShortcut(const wchar_t* linkFile, const char* target, const char* workingDirectory) {
    if (!HasUnicodeFiles()) {
        AnsiName ansiTarget(target);
        AnsiName ansiFolder(workingDirectory);
        if (!ansiTarget.Ok || !ansiFolder.Ok) return Refused(false);
        return SaveShortcutA(linkFile, "", ansiTarget.Text, "", ansiFolder.Text, "", 0, SW_SHOW, 0);
    }
    WideName wideTarget(target);
    WideName wideFolder(workingDirectory);
    if (!wideTarget.Ok || !wideFolder.Ok) return Refused(false);
    return SaveShortcutW(linkFile, L"", wideTarget.Text, L"", wideFolder.Text, L"", 0, SW_SHOW, 0);
}
