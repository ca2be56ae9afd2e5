#include "FileLocations.h"

juce::File getExecutableFile()
{
    // This code is linked into the program itself, so the image that holds it is the running
    // program, and the system's own record of it is its real path (see runningExecutablePath).
    return juce::File (runningExecutablePath());
}

// The application and temporary-folder rules below are the macOS layout the updater was designed
// for (an executable inside a bundle's Contents/MacOS, caches under ~/Library/Caches); they are
// kept as designed. On Linux and Windows the executable is not inside a bundle, so the application
// file is the executable itself, and the updater never asks for the temporary folder.
juce::File applicationFileFor (const juce::File& executable)
{
    const auto folder = executable.getParentDirectory();
    const auto bundleFolder = juce::String ("Contents") + juce::File::getSeparatorString() + "MacOS";
    return folder.getFullPathName().endsWithIgnoreCase (bundleFolder) ? folder.getParentDirectory().getParentDirectory()
                                                                      : executable;
}

juce::File getSpecialLocation (juce::File::SpecialLocationType type)
{
    juce::File result;

    switch (type)
    {
        case juce::File::currentExecutableFile: result = getExecutableFile(); break;

        case juce::File::currentApplicationFile: result = applicationFileFor (getExecutableFile()); break;

        case juce::File::tempDirectory:
            result = juce::File ("~/Library/Caches/" + getExecutableFile().getFileNameWithoutExtension());
            result.createDirectory();
            break;

        default: result = juce::File::getSpecialLocation (type); break;
    }

    return result;
}
