// The small window toolkit both programs build their windows with, and the
// window state each program keeps once (one set per program).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

extern HWND WelcomeWindow;
extern HWND ProgressWindow;
extern HWND ProgressHeading;  // the white heading band of the progress window
extern HWND ProgressText;     // the framed white text the run writes to
extern HBRUSH FaceBrush;      // the button-face colour: every background
extern HFONT TitleFont;       // "MS Sans Serif" 18 bold
extern HFONT TextFont;        // "MS Sans Serif" 8
extern std::uint16_t ScreenWidth;   // the desktop's right edge, low 16 bits
extern std::uint16_t ScreenHeight;  // the desktop's bottom edge, low 16 bits

// Registers a window class with the program's "MAINICON" icon, the arrow
// cursor and the given background. A class that cannot be registered shows
// "Can not Register Class" and ends the program with exit code 0.
void RegisterWindowClass(WNDPROC procedure, const char* className, const char* menuName, HBRUSH background);

// The texts here: a window's or control's text given with it, a title, a
// box's text and caption are fixed texts (texts.h, Windows-1252); what a
// program composes or reads (a folder, a product's name) is UTF-8 and goes
// through SetControlText and ReadControlText. On the NT family the windows
// are UTF-16 windows (RegisterClassW, CreateWindowExW, DefWindowProcW and a
// UTF-16 message loop), so that a text is whole whatever the system's code
// page; the Windows 95 family keeps the ANSI forms.

// Creates a child control with identifier 0, shows and updates it.
HWND CreateControl(const char* className, const char* text, DWORD style, DWORD exStyle, int x, int y, int width,
                   int height, HWND parent);

// Sets a control's text (UTF-8); reads one of at most `units` characters
// into `text`, which has room for their UTF-8 and the terminating zero.
void SetControlText(HWND control, const char* text);
void ReadControlText(HWND control, char* text, std::size_t units);

// DefWindowProc in the form the program's windows take.
LRESULT CALLBACK DefaultWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// GetMessage, TranslateMessage, DispatchMessage until WM_QUIT.
void RunMessageLoop();
// One waiting message taken and dispatched (PeekMessage); false when none.
bool DispatchWaitingMessage();

// A question box of fixed texts (MessageBox), not noted in the transcript;
// its answer.
int AskBox(HWND owner, const char* text, const char* caption, UINT flags);

// Asks "Pretende mesmo sair do programa?" over the welcome window; Yes posts
// the quit message.
void ConfirmExit();

// The progress window's procedure: its heading and text on white, other
// statics on FaceBrush, the quit message when it is destroyed.
LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The answer to WM_CTLCOLORSTATIC: text on a transparent background, over
// white or over FaceBrush.
LRESULT StaticBackground(WPARAM deviceContext, bool white);

// Creates the hidden welcome window of class "QuorClass", 520 wide, centred
// on 512 x 360 (see WelcomeWindowPosition).
HWND CreateWelcomeFrame(const char* title, int height);

// Creates the hidden progress window of class "KestrowWndclass" (registered
// by the caller), owned by the welcome window and centred on the screen, with
// its heading, its framed text, two rules and the two disabled buttons.
void CreateProgressWindow(const char* title, const char* heading, const char* text);

// Start-up steps both programs share.
void ReadScreenSize();
void CreateFaceBrush();
void CreateFonts();
void DeleteBrushAndFonts();

// One control of a window's table: what CreateControl gets, with positions
// that may count from the client width W, the font it gets afterwards, and
// where its handle is kept.
enum class ControlFont : std::uint8_t { None, Title, Text };

struct ControlLayout {
    enum Anchor : std::uint8_t { Fixed = 0, XFromWidth = 1, WidthFromWidth = 2 };
    const char* ClassName;
    const char* Text;
    DWORD Style;
    DWORD ExStyle;
    int X;  // W + X with XFromWidth
    int Y;
    int Width;  // W + Width with WidthFromWidth
    int Height;
    ControlFont Font;
    std::uint8_t Anchors;
    HWND* Handle;  // may be null
};

// Creates layouts[first] to layouts[first + count - 1] in table order, for a
// parent whose client width is `clientWidth`; created[i] receives the handle
// of layouts[i].
void CreateControls(const ControlLayout* layouts, HWND* created, int first, int count, HWND parent, int clientWidth);

// Assigns TitleFont or TextFont to each created control of the table (no
// redraw); ControlFont::None controls keep the system font.
void AssignFonts(const ControlLayout* layouts, const HWND* created, int count);
