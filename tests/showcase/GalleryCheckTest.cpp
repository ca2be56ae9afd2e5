// Every screen of the updater in every language, as the real screen component lays it out: each
// character has a glyph, no message, caption or list item is cut short, and no message runs out of
// its place or under the controls. And the checks themselves catch such faults.
#include "AlineButton.h"
#include "MainComponent.h"
#include "ScreenGallery.h"
#include "SessionHarness.h"
#include "SimulatedHidHost.h"
#include "Table.h"
#include "TxtLoader.h"
#include "hid/HidHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace zeq::gallery;

class GalleryCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No device and no native USB access: an empty simulated host; a valid update file of the
        // test's own (the screens are drawn from the views the gallery gives them).
        zeq::platform::installHidHost (std::make_shared<zeq::emulator::SimulatedHidHost>());
        ASSERT_TRUE (updateFile.written());
        screen = std::make_unique<MainComponent> (updateFile.path());
    }

    void TearDown() override
    {
        screen.reset();
        zeq::platform::installHidHost (nullptr);
    }

    const zeq::sessiontest::SampleUpdateFile updateFile;
    std::unique_ptr<MainComponent> screen;
};

juce::String joined (const std::vector<std::string>& lines)
{
    juce::String text;
    for (const auto& line : lines)
        text << juce::String::fromUTF8 (line.c_str()) << "\n";
    return text;
}

TEST_F (GalleryCheck, EveryScreenInEveryLanguageHasItsGlyphsAndFitsItsPlace)
{
    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        TxtLoader::getInstance()->setLocale ((unsigned)locale);

        for (const auto& s : allShots())
        {
            showScreen (*screen, s);
            const auto problems = checkScreen (*screen, s);
            EXPECT_TRUE (problems.empty()) << joined (problems);

            // The picture is the screen at the running window's size.
            const auto image = renderScreen (*screen);
            EXPECT_EQ (image.getWidth(), screenWidth);
            EXPECT_EQ (image.getHeight(), screenHeight);
        }
    }
}

TEST_F (GalleryCheck, TheScreenShowsTheStateTheGallerySets)
{
    TxtLoader::getInstance()->setLocale (0);
    const ScreenState state { 205, 317, 0.5 };

    showScreen (*screen, Shot { zeq::Screen::ready }, state);
    EXPECT_EQ (screen->shownView().sequence, zeq::seqReady);
    EXPECT_TRUE (screen->actionButton->isVisible());
    EXPECT_EQ (screen->actionButton->getButtonText(), TxtLoader::getInstance()->getString (5));
    EXPECT_TRUE (checkScreen (*screen, Shot { zeq::Screen::ready }, state).empty());

    juce::String drawn;
    for (int i = 0; i < screen->textLayout.getNumGlyphs(); ++i)
        drawn += juce::String::charToString (screen->textLayout.getGlyph (i).getCharacter());
    EXPECT_TRUE (drawn.contains ("2.05")) << drawn;
    EXPECT_TRUE (drawn.contains ("3.17")) << drawn;

    showScreen (*screen, Shot { zeq::Screen::updateFileError }, state);
    EXPECT_FALSE (screen->shownView().fileValid);
    EXPECT_FALSE (screen->actionButton->isVisible());
    EXPECT_TRUE (screen->quitButton->isVisible());

    showScreen (*screen, Shot { zeq::Screen::updating }, state);
    EXPECT_TRUE (screen->progressBar->isVisible());
    EXPECT_DOUBLE_EQ (screen->progressValue, 0.5);
}

// The pictures' names, which the README and the GUI scripts' reference pictures use: every screen
// of the table once, the language screen also with its list open.
TEST (GalleryShots, EveryScreenOnceAndTheLanguageListOpen)
{
    juce::StringArray names;
    for (const auto& s : allShots())
        names.add (shotName (s));
    EXPECT_EQ (names.joinIntoString (" "),
               "language language-menu not-connected no-access in-use ready updating complete error update-file-error");
}

TEST_F (GalleryCheck, TheChecksCatchTextThatDoesNotFitOrHasNoGlyph)
{
    TxtLoader::getInstance()->setLocale (0);

    // The screen drawn from another row than the shot's: its own expectation tells them apart.
    showScreen (*screen, Shot { zeq::Screen::notConnected });
    EXPECT_TRUE (joined (checkScreen (*screen, Shot { zeq::Screen::noAccess })).contains ("instead of"));

    // A narrow screen: the messages are squeezed, wrapped and cut, and run under the buttons.
    showScreen (*screen, Shot { zeq::Screen::complete });
    screen->setSize (200, 60);
    const auto problems = checkScreen (*screen, Shot { zeq::Screen::complete });
    EXPECT_FALSE (problems.empty());
    EXPECT_TRUE (joined (problems).contains ("under the controls") || joined (problems).contains ("instead of"))
        << joined (problems);

    // A character from a private-use plane that no installed face maps.
    const juce::Font font (TxtLoader::getInstance()->getFont(), 13.0f, juce::Font::plain);
    EXPECT_EQ (missingGlyphs (font, "Close"), "");
    EXPECT_TRUE (missingGlyphs (font, juce::String::charToString ((juce::juce_wchar)0x10FFFD)).contains ("U+10FFFD"));
}
} // namespace
