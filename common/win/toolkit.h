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
extern unsigned FontDpi;      // the DPI TitleFont and TextFont are made for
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

// The welcome window's keyboard, as in a dialog box: the control that takes
// the focus when the window first shows, and the button that Enter presses
// while the focus is on no other push button.
extern HWND WelcomeFirstFocus;
extern HWND WelcomeDefaultButton;

// GetMessage, then the dialog manager's keys for the welcome window
// (IsDialogMessage: Tab, Shift+Tab, the arrows in a group, Enter, Esc),
// else TranslateMessage and DispatchMessage, until WM_QUIT.
void RunMessageLoop();
// One waiting message taken and dispatched (PeekMessage); false when none.
bool DispatchWaitingMessage();

// A question box of fixed texts (MessageBox), not noted in the transcript;
// its answer.
int AskBox(HWND owner, const char* text, const char* caption, UINT flags);

// What the welcome window procedures answer for the dialog manager. Every
// control has identifier 0, so no identifier names "Próximo >": the default
// command is IDOK, which IsDialogMessage sends for Enter (and IDCANCEL for
// Esc); each window carries it out as a click on its button.
inline constexpr LRESULT WelcomeDefaultId = MAKELRESULT(IDOK, DC_HASDEFID);

// WM_ACTIVATE: the focus goes back to the control that had it when the
// window was left (WelcomeFirstFocus the first time), not to the window.
LRESULT OnWelcomeActivate(HWND window, WPARAM wParam, LPARAM lParam);

// WM_NEXTDLGCTL, which IsDialogMessage sends a window that is no dialog box
// for the arrow keys: the focus to the given control, or to the next or
// previous tab stop.
LRESULT OnNextDialogControl(HWND window, WPARAM wParam, LPARAM lParam);

// While a message box with no owner is open, its own message loop runs and
// the welcome window beneath it stays enabled. For the lifetime of this
// object that loop passes the welcome window's keys to the dialog manager
// too (a message filter hook on the thread).
class WelcomeKeysUnderBox {
public:
    WelcomeKeysUnderBox();
    ~WelcomeKeysUnderBox();
    WelcomeKeysUnderBox(const WelcomeKeysUnderBox&) = delete;
    WelcomeKeysUnderBox& operator=(const WelcomeKeysUnderBox&) = delete;

private:
    HHOOK hook_;
};

// Asks "Pretende mesmo sair do programa?" over the welcome window; Yes posts
// the quit message.
void ConfirmExit();

// The progress window's procedure: its heading and text on white, other
// statics on FaceBrush, the quit message when it is destroyed.
LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The answer to WM_CTLCOLORSTATIC: text on a transparent background, over
// white or over FaceBrush.
LRESULT StaticBackground(WPARAM deviceContext, bool white);

// The DPI of the screen, and of a window: each is 96 where the system
// cannot tell (GetDpiForSystem and GetDpiForWindow are looked up at run
// time; before them, the screen's LOGPIXELSY).
unsigned SystemDpi();
unsigned WindowDpi(HWND window);

// Creates the hidden welcome window of class "QuorClass", 520 wide, centred
// on 512 x 360 (see WelcomeWindowPosition), each number scaled to `dpi`:
// the system's, then the window's own once it exists (on a monitor of
// another scale it is placed again for that one).
HWND CreateWelcomeFrame(const char* title, int height, unsigned& dpi);

// Creates the hidden progress window of class "KestrowWndclass" (registered
// by the caller), owned by the welcome window and centred on the screen, with
// its heading, its framed text, two rules and the two disabled buttons.
void CreateProgressWindow(const char* title, const char* heading, const char* text);

// Start-up steps both programs share.
void ReadScreenSize();
void CreateFaceBrush();
// TitleFont and TextFont, their heights scaled to `dpi`.
void CreateFonts(unsigned dpi);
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
// parent whose client width is `clientWidth`, scaled to `dpi`; created[i]
// receives the handle of layouts[i].
void CreateControls(const ControlLayout* layouts, HWND* created, int first, int count, HWND parent, int clientWidth,
                    unsigned dpi);

// Assigns TitleFont or TextFont to each created control of the table;
// ControlFont::None controls keep the system font.
void AssignFonts(const ControlLayout* layouts, const HWND* created, int count, bool redraw = false);

// WM_DPICHANGED: the window takes the rectangle the system suggests, its
// controls are placed again for the new DPI and get fonts made for it.
LRESULT OnDpiChanged(HWND window, const ControlLayout* layouts, const HWND* created, int count, WPARAM wParam,
                     LPARAM lParam);
