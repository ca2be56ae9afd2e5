// The Wine accommodations are switched on only where ntdll exports wine_get_version.
#include "native/windows_WineAccommodations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zeq::wine;

TEST (WineAccommodations, OnlyWineSaysItIsWine)
{
    std::vector<std::string> asked;
    const auto windows = [&asked] (const char* module, const char* name) -> void* {
        asked.push_back (std::string (module) + "!" + name);
        return nullptr;
    };
    int anything = 0;
    const auto wine = [&anything] (const char*, const char* name) -> void* {
        return std::string (name) == "wine_get_version" ? &anything : nullptr;
    };

    EXPECT_FALSE (runningUnderWine (windows));
    EXPECT_EQ (asked, std::vector<std::string> { "ntdll.dll!wine_get_version" });
    EXPECT_TRUE (runningUnderWine (wine));
}

// One test, in this order: once on, the accommodations stay on for the life of the toolkit.
TEST (WineAccommodations, StayOffOnWindowsAndComeOnUnderWine)
{
    const auto windows = [] (const char*, const char*) -> void* { return nullptr; };
    startWineAccommodations (windows);
    EXPECT_FALSE (wineAccommodationsOn());
    startWineAccommodations (windows);
    EXPECT_FALSE (wineAccommodationsOn());

    int anything = 0;
    startWineAccommodations ([&anything] (const char*, const char*) -> void* { return &anything; });
    EXPECT_TRUE (wineAccommodationsOn());
}

// The tier runs under Wine (tests/windows/wine-run.sh says so): the system's own lookup must see it.
TEST (WineAccommodations, TheSystemLookupFindsWineUnderWine)
{
    if (std::getenv ("ZEQ_UNDER_WINE") == nullptr)
        GTEST_SKIP() << "not started by tests/windows/wine-run.sh";
    EXPECT_TRUE (runningUnderWine (&systemExportLookup));
}
