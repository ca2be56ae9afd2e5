#include "FileLocations.h"

#include <dlfcn.h>

juce::File getExecutableFile()
{
    Dl_info info {};
    dladdr (reinterpret_cast<const void*> (&getExecutableFile), &info);
    auto path = juce::String::fromUTF8 (info.dli_fname != nullptr ? info.dli_fname : "", -1);

    if (! juce::File::isAbsolutePath (path))
        path = runningExecutablePath();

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
