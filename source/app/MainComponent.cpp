#include "MainComponent.h"

#include "FileLocations.h"

const juce::Colour BackgroundColour (234, 234, 234);

MainComponent::MainComponent()
{
    int version = -1;
    const int result = checkUPD (zeq::upd::fileName,
                                 reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), &version);

    if (version > 0 && result > 0)
    {
        updFileValid = 1;
        updVersion = version;
        updTotalLength = result;
    }
    else
    {
        updFileValid = 0;
        updVersion = -1;
        updTotalLength = 0;
    }

    setSize (400, 150);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (BackgroundColour);
}

void MainComponent::resized() {}

int MainComponent::checkUPD (const juce::String& fileName, const unsigned char* tag, int* version)
{
    const auto file = getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory()
                          .getChildFile (fileName);

    return zeq::validateUpdateFile (file.getFullPathName().toStdString(), tag, version, sectionTable);
}

unsigned short MainComponent::calcCRC (const unsigned char* data, long length)
{
    return zeq::calcCRC (data, length);
}

unsigned char MainComponent::ConvertAsciiToHex (unsigned char c)
{
    return zeq::ConvertAsciiToHex (c);
}
