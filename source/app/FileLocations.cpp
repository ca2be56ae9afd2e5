#include "FileLocations.h"

#include <dlfcn.h>

juce::File getExecutableFile()
{
    // This code is linked into the program itself, so the image that holds it is the running
    // program, and the system's own record of it is its real path. The loader's name for it is
    // only the name it was started by: relative through PATH, or a symlink's name (a launcher in
    // /usr/bin pointing into /opt), either of which would look for the update file elsewhere.
    auto path = runningExecutablePath();

    if (path.isEmpty())
    {
        Dl_info info {};
        dladdr (reinterpret_cast<const void*> (&getExecutableFile), &info);
        path = juce::String::fromUTF8 (info.dli_fname != nullptr ? info.dli_fname : "", -1);
    }

    return juce::File (path);
}

juce::File applicationFileFor (const juce::File& executable)
{
    const auto folder = executable.getParentDirectory();
    return folder.getFullPathName().endsWithIgnoreCase ("Contents/MacOS")
               ? folder.getParentDirectory().getParentDirectory()
               : executable;
}

juce::File getSpecialLocation (juce::File::SpecialLocationType type)
{
    juce::File result;

    switch (type)
    {
        case juce::File::currentExecutableFile:
            result = getExecutableFile();
            break;

        case juce::File::currentApplicationFile:
            result = applicationFileFor (getExecutableFile());
            break;

        case juce::File::tempDirectory:
            result = juce::File ("~/Library/Caches/" + getExecutableFile().getFileNameWithoutExtension());
            result.createDirectory();
            break;

        default:
            result = juce::File::getSpecialLocation (type);
            break;
    }

    return result;
}
