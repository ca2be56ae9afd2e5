// The accessibility module found beside the program and loaded: the built module gives its table;
// a missing file, a file that is no library, and a library without the entry give none, quietly.
// The module links no toolkit of its own: it needs nothing of the program's.
#include "accessibility/native/linux_AccessibilityModuleLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace
{
using zeq::platform::accessibilityModuleBesideProgram;
using zeq::platform::loadAccessibilityModule;

TEST (AccessibilityModuleLoader, TheModuleIsLookedForBesideTheProgram)
{
    char self[4096];
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    ASSERT_GT (length, 0);
    const std::string program (self, static_cast<std::size_t> (length));
    EXPECT_EQ (accessibilityModuleBesideProgram(),
               program.substr (0, program.rfind ('/') + 1) + "libzeq-accessibility.so");
}

TEST (AccessibilityModuleLoader, TheBuiltModuleGivesItsTable)
{
    const auto* module = loadAccessibilityModule (ZEQ_TEST_ACCESSIBILITY_MODULE);
    ASSERT_NE (module, nullptr);
    for (const auto* call :
         { reinterpret_cast<const void*> (module->open), reinterpret_cast<const void*> (module->serve),
           reinterpret_cast<const void*> (module->create), reinterpret_cast<const void*> (module->windowEvent) })
        EXPECT_NE (call, nullptr);
}

TEST (AccessibilityModuleLoader, AnythingElseGivesNoModule)
{
    char folder[] = "/tmp/zeq-module-XXXXXX";
    ASSERT_NE (::mkdtemp (folder), nullptr);
    const std::string notALibrary = std::string (folder) + "/libzeq-accessibility.so";
    std::ofstream (notALibrary) << "not a shared library\n";

    EXPECT_EQ (loadAccessibilityModule (std::string (folder) + "/missing.so"), nullptr) << "no such file";
    EXPECT_EQ (loadAccessibilityModule (notALibrary), nullptr) << "no library";
    EXPECT_EQ (loadAccessibilityModule (ZEQ_TEST_LIBRARY_WITHOUT_ENTRY), nullptr) << "a library of another interface";
    EXPECT_EQ (loadAccessibilityModule (""), nullptr);

    ::unlink (notALibrary.c_str());
    ::rmdir (folder);
}
} // namespace
