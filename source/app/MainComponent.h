// The updater's one screen and the controller behind it.
#pragma once

#include "UpdateFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The screen's background colour, also the colour of both buttons. */
extern const juce::Colour BackgroundColour;

/** The updater screen and controller.

    Owns the results of the update file validation (done once, in the constructor, on the GUI
    thread). Created and destroyed on the GUI thread as the main window's content.
*/
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Validates the update file fileName in the executable's folder: every section must begin
        with the 8 bytes at tag and carry a matching CRC. Fills the section table of this object and
        *version (when not null; -1 when there is no file header). Returns the file length minus
        302, or 0 when the file is missing or invalid. GUI thread. */
    int checkUPD (const juce::String& fileName, const unsigned char* tag, int* version);

    /** CRC-16/XMODEM, bit by bit (see zeq::calcCRC). */
    static unsigned short calcCRC (const unsigned char* data, long length);

    /** Value of one hexadecimal digit; 0 for any other byte. */
    static unsigned char ConvertAsciiToHex (unsigned char c);

    //==============================================================================
    // Results of the update file validation; written by the constructor only.
    int updVersion = -1;               ///< overall update version (123 shows as 1.23); -1 when none
    zeq::SectionTable sectionTable;    ///< sectionVersion, sectionLength, sectionCrc, sectionFlag
    int updFileValid = 0;              ///< 1 when the update file passed validation
    int updTotalLength = 0;            ///< total section data length; 0 when invalid

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
