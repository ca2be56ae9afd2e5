// What a UI Automation client learns of the updater's window: finds the top-level window by its
// title, takes its element with the core client API (UiaNodeFromHandle; Wine 8 has no
// CUIAutomation class) and prints its control type, name and framework, then what navigating to
// its first child gives. One line each: "controlType 50032", "name Updater Program",
// "framework JUCE", "firstChild <control type> <name>" or "firstChild none (hr 0x...)".
// The functions come from uiautomationcore.dll by name: MinGW-w64 has no import library for it.
// Usage: zeq_windows_uia_probe.exe [TITLE]   (exit status 0 once the window's element was read)
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

namespace
{
using Node = void*; // HUIANODE

struct Condition
{
    int type;
};                  // UiaCondition; 0: ConditionType_True
struct CacheRequest // UiaCacheRequest
{
    Condition* viewCondition;
    int scope; // TreeScope_Element: 1
    int* properties;
    int propertyCount;
    int* patterns;
    int patternCount;
    int elementMode; // AutomationElementMode_Full: 1
};

using NodeFromHandle = HRESULT (WINAPI*) (HWND, Node*);
using GetPropertyValue = HRESULT (WINAPI*) (Node, int, VARIANT*);
using Navigate = HRESULT (WINAPI*) (Node, int, Condition*, CacheRequest*, SAFEARRAY**, BSTR*);
using NodeFromVariant = HRESULT (WINAPI*) (VARIANT*, Node*);

constexpr int controlTypeProperty = 30003; // UIA_ControlTypePropertyId
constexpr int nameProperty = 30005;        // UIA_NamePropertyId
constexpr int frameworkProperty = 30024;   // UIA_FrameworkIdPropertyId
constexpr int firstChild = 2;              // NavigateDirection_FirstChild

std::string utf8 (const wchar_t* text)
{
    if (text == nullptr)
        return {};
    const int n = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s (n > 0 ? static_cast<std::size_t> (n - 1) : 0, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    return s;
}

std::string property (GetPropertyValue get, Node node, int id)
{
    VARIANT v;
    VariantInit (&v);
    std::string text = "?";
    if (SUCCEEDED (get (node, id, &v)))
    {
        if (v.vt == VT_BSTR)
            text = utf8 (v.bstrVal);
        else if (v.vt == VT_I4)
            text = std::to_string (v.lVal);
    }
    VariantClear (&v);
    return text;
}
} // namespace

int main (int argc, char** argv)
{
    const char* title = argc > 1 ? argv[1] : "Updater Program";
    CoInitializeEx (nullptr, COINIT_MULTITHREADED);
    auto* core = LoadLibraryA ("uiautomationcore.dll");
    auto nodeFromHandle = reinterpret_cast<NodeFromHandle> (
        reinterpret_cast<void*> (GetProcAddress (core, "UiaNodeFromHandle")));
    auto get = reinterpret_cast<GetPropertyValue> (
        reinterpret_cast<void*> (GetProcAddress (core, "UiaGetPropertyValue")));
    auto navigate = reinterpret_cast<Navigate> (reinterpret_cast<void*> (GetProcAddress (core, "UiaNavigate")));
    auto nodeFromVariant = reinterpret_cast<NodeFromVariant> (
        reinterpret_cast<void*> (GetProcAddress (core, "UiaHUiaNodeFromVariant")));
    if (nodeFromHandle == nullptr || get == nullptr || navigate == nullptr || nodeFromVariant == nullptr)
    {
        std::printf ("uiautomationcore.dll lacks the client functions\n");
        return 3;
    }

    HWND window = nullptr;
    for (int i = 0; i < 100 && window == nullptr; ++i)
        if ((window = FindWindowA (nullptr, title)) == nullptr)
            Sleep (100);
    if (window == nullptr)
    {
        std::printf ("no window titled %s\n", title);
        return 2;
    }

    Node root = nullptr;
    const HRESULT hr = nodeFromHandle (window, &root);
    if (FAILED (hr) || root == nullptr)
    {
        std::printf ("UiaNodeFromHandle: hr 0x%08lx\n", static_cast<unsigned long> (hr));
        return 4;
    }
    std::printf ("controlType %s\nname %s\nframework %s\n", property (get, root, controlTypeProperty).c_str(),
                 property (get, root, nameProperty).c_str(), property (get, root, frameworkProperty).c_str());

    Condition always { 0 };
    CacheRequest request { &always, 1, nullptr, 0, nullptr, 0, 1 };
    SAFEARRAY* found = nullptr;
    BSTR structure = nullptr;
    const HRESULT navigated = navigate (root, firstChild, &always, &request, &found, &structure);
    Node child = nullptr;
    if (SUCCEEDED (navigated) && found != nullptr)
    {
        LONG index[2] = { 0, 0 };
        VARIANT v;
        VariantInit (&v);
        if (SUCCEEDED (SafeArrayGetElement (found, index, &v)))
            nodeFromVariant (&v, &child);
        SafeArrayDestroy (found);
    }
    SysFreeString (structure);
    if (child != nullptr)
        std::printf ("firstChild %s %s\n", property (get, child, controlTypeProperty).c_str(),
                     property (get, child, nameProperty).c_str());
    else
        std::printf ("firstChild none (hr 0x%08lx)\n", static_cast<unsigned long> (navigated));
    std::fflush (stdout);
    return 0;
}
