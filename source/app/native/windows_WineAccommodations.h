// What the program does differently when it runs under Wine rather than on Windows. Every such
// accommodation lives in windows_WineAccommodations.cpp and is switched on only under Wine.
#pragma once

#include <functional>

namespace zeq::wine
{

/** Looks up an export of a loaded module: its address, or null when the module is not loaded or
    does not export the name. */
using ExportLookup = std::function<void*(const char* module, const char* name)>;

/** The lookup of the running system: GetProcAddress on the loaded module. Any thread. */
void* systemExportLookup (const char* module, const char* name);

/** True when the system is Wine: its ntdll exports wine_get_version, which Windows' never does.
    Pure apart from calling lookup; any thread. */
bool runningUnderWine (const ExportLookup& lookup);

/** Switches the Wine accommodations on when lookup says the system is Wine, and does nothing
    otherwise (on Windows). Calling it again changes nothing once they are on. Message thread;
    they stay on until the toolkit shuts down.

    - Repaints without vertical blank: the toolkit's Windows window draws what is pending only
      when the display's vertical blank is signalled (IDXGIOutput::WaitForVBlank), which Wine
      8 only stubs, so under Wine nothing would ever be redrawn. A 60 Hz timer makes every window
      peer draw what is pending instead. */
void startWineAccommodations (const ExportLookup& lookup);

/** True while the accommodations are on. Message thread. */
bool wineAccommodationsOn();

} // namespace zeq::wine
