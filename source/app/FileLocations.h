// Where the program finds its own files: the update file lies beside the executable.
#pragma once

#include <juce_core/juce_core.h>

/** The executable image that holds the program's own code, by its full path as the operating
    system records it (runningExecutablePath). Stateless; any thread. */
juce::File getExecutableFile();

/** The full path of the executable image that holds the program's own code, as the operating
    system records it; empty when unknown. One implementation per platform (native/):
    - Linux: the kernel's record of the running program (symlinks resolved), and the dynamic
      loader's name for the image (dladdr on this code's address) only when the kernel gives none.
      The loader's name is the one the program was started by, relative through PATH or a
      symlink's (a link in /usr/bin pointing into /usr/lib/zeq-updater), either of which would
      look for the update file elsewhere, so it is not used first.
    - Windows: the loader's full path of the module that holds this code (GetModuleFileNameW).
    Stateless; any thread. */
juce::String runningExecutablePath();

/** The application file for an executable: the bundle folder when the executable lies in a
    folder whose path ends with "Contents/MacOS" (ignoring case; with the platform's separator),
    else the executable itself. */
juce::File applicationFileFor (const juce::File& executable);

/** The toolkit's special locations, with three rules of the program's own:
    - currentExecutableFile: getExecutableFile();
    - currentApplicationFile: the bundle folder when the executable lies in ".../Contents/MacOS"
      (compared ignoring case), else the executable itself;
    - tempDirectory: "~/Library/Caches/<executable name without extension>", created if missing.
    Stateless; any thread. */
juce::File getSpecialLocation (juce::File::SpecialLocationType type);
