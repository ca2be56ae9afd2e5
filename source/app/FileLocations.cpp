#include "FileLocations.h"

#include <dlfcn.h>

juce::File getExecutableFile()
{
    Dl_info info {};
    dladdr (reinterpret_cast<const void*> (&getExecutableFile), &info);
    return juce::File (juce::String::fromUTF8 (info.dli_fname != nullptr ? info.dli_fname : "", -1));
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
        {
            const auto executable = getExecutableFile();
            const auto folder = executable.getParentDirectory();
            result = folder.getFullPathName().endsWithIgnoreCase ("Contents/MacOS")
                         ? folder.getParentDirectory().getParentDirectory()
                         : executable;
            break;
        }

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
