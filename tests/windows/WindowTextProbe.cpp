// What an installer shows, for the installer tests: finds the desktop's visible top-level windows
// whose title contains TITLE and prints, in UTF-8, one line per window ("window <title>") and one
// per control in it ("  <class> <control id>: <text>"), as the controls answer WM_GETTEXT. With a
// BUTTON id it then presses that control of each window found, as a click does (BN_CLICKED to the
// control's parent: NSIS's Next is 1, a message box's OK is 1).
// Usage: zeq_windows_window_text.exe TITLE [BUTTON]
// Exit status: 0 when a window was found, 1 when none was, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string utf8 (const std::wstring& text)
{
    const int n = WideCharToMultiByte (CP_UTF8, 0, text.c_str(), static_cast<int> (text.size()), nullptr, 0, nullptr,
                                       nullptr);
    std::string s (static_cast<std::size_t> (n > 0 ? n : 0), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.c_str(), static_cast<int> (text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring wide (const char* text)
{
    const int n = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring s (static_cast<std::size_t> (n > 0 ? n - 1 : 0), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text, -1, s.data(), n);
    return s;
}

/** The window's text, asked for with a time limit: the window belongs to another process. */
std::wstring textOf (HWND window)
{
    wchar_t buffer[4096] = {};
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW (window, WM_GETTEXT, sizeof buffer / sizeof buffer[0], reinterpret_cast<LPARAM> (buffer),
                             SMTO_ABORTIFHUNG, 2000, &copied)
        == 0)
        return {};
    return std::wstring (buffer, copied);
}

/** The text on one line: line ends shown as "\n". */
std::string oneLine (const std::wstring& text)
{
    std::wstring line;
    for (const wchar_t c : text)
    {
        if (c == L'\r')
            continue;
        line += c == L'\n' ? std::wstring (L"\\n") : std::wstring (1, c);
    }
    return utf8 (line);
}

struct Search
{
    std::wstring title;
    std::vector<HWND> found;
};

BOOL CALLBACK collect (HWND window, LPARAM context)
{
    auto& search = *reinterpret_cast<Search*> (context);
    if (IsWindowVisible (window) && textOf (window).find (search.title) != std::wstring::npos)
        search.found.push_back (window);
    return TRUE;
}

BOOL CALLBACK printControl (HWND control, LPARAM)
{
    wchar_t className[256] = {};
    GetClassNameW (control, className, 256);
    std::printf ("  %s %d: %s\n", utf8 (className).c_str(), GetDlgCtrlID (control), oneLine (textOf (control)).c_str());
    return TRUE;
}

struct Press
{
    int id;
    bool pressed = false;
};

BOOL CALLBACK pressControl (HWND control, LPARAM context)
{
    auto& press = *reinterpret_cast<Press*> (context);
    if (GetDlgCtrlID (control) != press.id || ! IsWindowVisible (control) || ! IsWindowEnabled (control))
        return TRUE;
    PostMessageW (GetParent (control), WM_COMMAND, MAKEWPARAM (press.id, BN_CLICKED),
                  reinterpret_cast<LPARAM> (control));
    press.pressed = true;
    return FALSE;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: %s TITLE [BUTTON]\n", argv[0]);
        return 2;
    }

    Search search { wide (argv[1]), {} };
    EnumWindows (collect, reinterpret_cast<LPARAM> (&search));

    for (HWND window : search.found)
    {
        std::printf ("window %s\n", oneLine (textOf (window)).c_str());
        EnumChildWindows (window, printControl, 0);
    }
    if (argc == 3)
    {
        for (HWND window : search.found)
        {
            Press press { std::atoi (argv[2]) };
            EnumChildWindows (window, pressControl, reinterpret_cast<LPARAM> (&press));
            std::printf ("pressed %d: %s\n", press.id, press.pressed ? "yes" : "no such control");
        }
    }
    std::fflush (stdout);
    return search.found.empty() ? 1 : 0;
}
