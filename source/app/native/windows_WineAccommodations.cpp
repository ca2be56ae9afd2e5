// The program under Wine: the one place where it works around what Wine does not do as Windows
// does (see windows_WineAccommodations.h). On Windows none of this is switched on.
#include "native/windows_WineAccommodations.h"
#include "PlatformAccommodations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

namespace zeq::wine
{
namespace
{
/** Draws every window's pending repaints 60 times a second, in place of the vertical blank. */
class RepaintPump final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static void start()
    {
        if (instance == nullptr)
            instance = new RepaintPump();
    }

    static bool running() { return instance != nullptr; }

    ~RepaintPump() override
    {
        stopTimer();
        instance = nullptr;
    }

private:
    RepaintPump() { startTimerHz (60); }

    void timerCallback() override
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }

    static inline RepaintPump* instance = nullptr;
};
} // namespace

void* systemExportLookup (const char* module, const char* name)
{
    const HMODULE loaded = GetModuleHandleA (module);
    return loaded != nullptr ? reinterpret_cast<void*> (GetProcAddress (loaded, name)) : nullptr;
}

bool runningUnderWine (const ExportLookup& lookup)
{
    return lookup ("ntdll.dll", "wine_get_version") != nullptr;
}

void startWineAccommodations (const ExportLookup& lookup)
{
    if (runningUnderWine (lookup))
        RepaintPump::start();
}

bool wineAccommodationsOn()
{
    return RepaintPump::running();
}

} // namespace zeq::wine

void startPlatformAccommodations()
{
    zeq::wine::startWineAccommodations (&zeq::wine::systemExportLookup);
}
