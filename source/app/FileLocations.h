// Where the program finds its own files: the update file lies beside the executable.
#pragma once

#include <juce_core/juce_core.h>

/** The executable image that holds the program's own code, by its real path (symlinks resolved)
    as the operating system records the running program; the dynamic loader's name for it (dladdr
    on this function's own address) only when the system gives none. The loader's name is the one
    the program was started by, relative through PATH or a symlink's, so it is not used first.
    Stateless; any thread. */
juce::File getExecutableFile();

/** The full path of the running program, from the operating system; empty when unknown. One
    implementation per platform (native/). Stateless; any thread. */
juce::String runningExecutablePath();

/** The application file for an executable: the bundle folder when the executable lies in a
    folder whose path ends with "Contents/MacOS" (ignoring case), else the executable itself. */
juce::File applicationFileFor (const juce::File& executable);

/** The toolkit's special locations, with three rules of the program's own:
    - currentExecutableFile: getExecutableFile();
    - currentApplicationFile: the bundle folder when the executable lies in ".../Contents/MacOS"
      (compared ignoring case), else the executable itself;
    - tempDirectory: "~/Library/Caches/<executable name without extension>", created if missing.
    Stateless; any thread. */
juce::File getSpecialLocation (juce::File::SpecialLocationType type);
