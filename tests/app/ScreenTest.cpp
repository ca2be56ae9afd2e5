// What each screen shows at the running window's size (406 x 156), for the view it is given: the
// English texts and where they are laid out, the visible controls and their places, the warning
// icon (from a snapshot of the painted component), the window title, and the switch to another
// language.
#include "ScreenHarness.h"

#include "FallbackFont.h"
#include "ImageLoader.h"
#include "TxtLoader.h"

namespace zeq::apptest
{
namespace
{
struct Block
{
    juce::String text;
    bool bold;
    float x;
    float width; // w minus this gives the block's width
};

/** The layout the screen's blocks must have: each block fitted into (x, y, w - inset, h - y) in the
    current language's font at 13 px, top-left, at most (h - y) / 13 lines, squeezed down to 70 %;
    y is 20 for the first block, and for the second the bottom of the last glyph of the first. */
juce::GlyphArrangement expectedLayout (const std::vector<Block>& blocks, int w, int h, int* firstBlockGlyphs)
{
    const auto fontName = TxtLoader::getInstance()->getFont();
    juce::GlyphArrangement layout;
    float y = 20.0f;
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        if (i == 1)
        {
            *firstBlockGlyphs = layout.getNumGlyphs();
            y = layout.getGlyph (layout.getNumGlyphs() - 1).getBounds().getBottom();
        }
        const auto& b = blocks[i];
        const float height = static_cast<float> (h) - y;
        layout.addFittedText (juce::Font (fontName, 13.0f, b.bold ? juce::Font::bold : juce::Font::plain), b.text, b.x,
                              y, static_cast<float> (w) - b.width, height, juce::Justification::topLeft,
                              static_cast<int> (height / 13.0f), 0.7f);
    }
    if (blocks.size() < 2)
        *firstBlockGlyphs = layout.getNumGlyphs();
    return layout;
}

/** text with every whitespace run as one blank, trimmed. */
juce::String collapsed (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! juce::CharacterFunctions::isWhitespace (c))
            result += juce::String::charToString (c);
        else if (! result.endsWithChar (' '))
            result += " ";
    }
    return result.trim();
}

/** The characters of glyphs [from, to), whitespace runs shown as one blank, trimmed. */
juce::String textOf (juce::GlyphArrangement& layout, int from, int to)
{
    juce::String text;
    for (int i = from; i < to; ++i)
        text += juce::String::charToString (layout.getGlyph (i).getCharacter());
    return collapsed (text);
}

/** Top of the last line of glyphs [from, to) that carries a visible character. */
float lastTextLineTop (juce::GlyphArrangement& layout, int from, int to)
{
    for (int i = to - 1; i >= from; --i)
        if (! layout.getGlyph (i).isWhitespace())
            return layout.getGlyph (i).getBounds().getY();
    return -1.0f;
}

void expectSameLayout (juce::GlyphArrangement& actual, juce::GlyphArrangement& expected)
{
    ASSERT_EQ (actual.getNumGlyphs(), expected.getNumGlyphs());
    for (int i = 0; i < actual.getNumGlyphs(); ++i)
    {
        const auto& a = actual.getGlyph (i);
        const auto& e = expected.getGlyph (i);
        EXPECT_EQ (a.getCharacter(), e.getCharacter()) << "glyph " << i;
        EXPECT_NEAR (a.getLeft(), e.getLeft(), 0.01f) << "glyph " << i;
        EXPECT_NEAR (a.getRight(), e.getRight(), 0.01f) << "glyph " << i;
        EXPECT_NEAR (a.getBaselineY(), e.getBaselineY(), 0.01f) << "glyph " << i;
        EXPECT_NEAR (a.getBounds().getHeight(), e.getBounds().getHeight(), 0.01f) << "glyph " << i;
    }
}

/** The warning triangle's yellow: nothing else on the screen has a colour like it. */
bool isWarningColour (juce::Colour c)
{
    return c.getRed() > 180 && c.getGreen() > 110 && c.getBlue() < 90;
}

const juce::Rectangle<int> iconArea (20, 15, 64, 64);
const juce::Rectangle<int> rightPlace (286, 116, 100, 20);
const juce::Rectangle<int> leftPlace (176, 116, 100, 20);
const juce::Rectangle<int> rowPlace (20, 76, 366, 20);
} // namespace

using Screens = ScreenTest;

TEST_F (Screens, EachScreenAt406By156)
{
    struct Case
    {
        const char* name;
        int sequence;
        int fileValid;
        std::vector<Block> blocks;
        const char* actionText; // nullptr: hidden
        const char* quitText;   // nullptr: hidden
        bool quitAtRight;
        bool icon;
        zeq::DeviceAbsence absence = zeq::DeviceAbsence::notAttached; // why no device may be opened
    };

    const std::vector<Case> cases = {
        { "language",
          zeq::seqLanguage,
          1,
          { { "Language Selections\n\n", true, 20, 40 }, { "Please select a language.", false, 40, 60 } },
          "OK",
          "Cancel",
          false,
          false },
        { "update-file error",
          zeq::seqNotConnected,
          0,
          { { "There is an error in the update file.", false, 105, 125 } },
          nullptr,
          "OK",
          true,
          true },
        { "update-file error after the ready screen",
          zeq::seqReady,
          0,
          { { "There is an error in the update file.", false, 105, 125 } },
          nullptr,
          "OK",
          true,
          true },
        { "not connected",
          zeq::seqNotConnected,
          1,
          { { "Your ZEQ-470 is not connected.", false, 105, 125 } },
          nullptr,
          "Close",
          true,
          true },
        { "not connected, a device this user may not open",
          zeq::seqNotConnected,
          1,
          { { englishAccessDeniedText(), false, 105, 125 } },
          nullptr,
          "Close",
          true,
          true,
          zeq::DeviceAbsence::accessDenied },
        { "not connected, a device another program holds",
          zeq::seqNotConnected,
          1,
          { { "Your ZEQ-470 is being used by another program. Close that program; the updater then finds the device by itself.",
              false, 105, 125 } },
          nullptr,
          "Close",
          true,
          true,
          zeq::DeviceAbsence::inUse },
        { "ready",
          zeq::seqReady,
          1,
          { { "Updates the version of your ZEQ-470 firmware.\n\n", true, 20, 40 },
            { "Current Version: Ver. 1.02\nUpdate Version: Ver. 1.23", false, 40, 60 } },
          "Start",
          "Close",
          false,
          false },
        { "updating",
          zeq::seqUpdating,
          1,
          { { "Updating your ZEQ-470 firmware.\n\n", true, 20, 40 },
            { "Please wait for a few moments until the update process is complete.", false, 40, 60 } },
          nullptr,
          nullptr,
          false,
          false },
        { "complete",
          zeq::seqComplete,
          1,
          { { "The update of your version of the ZEQ-470 firmware is now complete.", false, 20, 40 } },
          nullptr,
          "OK",
          true,
          false },
        { "error",
          zeq::seqError,
          1,
          { { "An error has occurred.\nIt was not possible to update the program.", false, 105, 125 } },
          nullptr,
          "OK",
          true,
          true },
    };

    createComponent();
    ASSERT_EQ (TxtLoader::getInstance()->m_locale, 0) << "English expected";
    ASSERT_NE (ImageLoader::getInstance()->getImage (0), nullptr);

    // The icon as it must appear: the warning image stretched into (20, 15, 64, 64).
    const auto& warning = *ImageLoader::getInstance()->getImage (0);
    juce::Image reference (juce::Image::ARGB, 406, 156, true);
    {
        juce::Graphics g (reference);
        g.fillAll (BackgroundColour);
        g.drawImage (warning, 20, 15, 64, 64, 0, 0, warning.getWidth(), warning.getHeight(), false);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zeq::SessionView view;
        view.sequence = c.sequence;
        view.fileValid = c.fileValid == 1;
        view.updateVersion = c.fileValid == 1 ? 123 : -1;
        view.deviceVersion = 102;
        view.absence = c.absence;
        component->showView (view);

        // Texts and their layout.
        int firstGlyphs = 0;
        auto expected = expectedLayout (c.blocks, 406, 156, &firstGlyphs);
        expectSameLayout (component->textLayout, expected);

        auto& layout = component->textLayout;
        const int n = layout.getNumGlyphs();
        ASSERT_GT (n, 0);
        EXPECT_EQ (textOf (layout, 0, firstGlyphs), textOf (expected, 0, firstGlyphs));
        // A line wrapped at a space keeps no glyph for it: compare without spaces.
        EXPECT_EQ (textOf (layout, 0, n).removeCharacters (" "),
                   (c.blocks.front().text + (c.blocks.size() > 1 ? c.blocks[1].text : juce::String()))
                       .removeCharacters (" \n"));
        EXPECT_FLOAT_EQ (layout.getGlyph (0).getLeft(), c.blocks.front().x);
        EXPECT_FLOAT_EQ (layout.getGlyph (0).getBounds().getY(), 20.0f);
        for (int i = 0; i < firstGlyphs; ++i)
        {
            if (! layout.getGlyph (i).isWhitespace())
            {
                EXPECT_LE (layout.getGlyph (i).getRight(),
                           c.blocks.front().x + 406.0f - c.blocks.front().width + 0.01f);
            }
        }

        if (c.blocks.size() == 2)
        {
            // The second block starts one empty 13-pixel line below the first block's last line.
            ASSERT_LT (firstGlyphs, n);
            EXPECT_FLOAT_EQ (layout.getGlyph (firstGlyphs).getLeft(), 40.0f);
            EXPECT_NEAR (layout.getGlyph (firstGlyphs).getBounds().getY(),
                         lastTextLineTop (layout, 0, firstGlyphs) + 26.0f, 0.01f);
        }

        // Controls.
        EXPECT_EQ (component->languageBox->isVisible(), c.sequence == zeq::seqLanguage);
        EXPECT_EQ (component->progressBar->isVisible(), c.sequence == zeq::seqUpdating);
        EXPECT_EQ (component->languageBox->getBounds(), rowPlace);
        EXPECT_EQ (component->progressBar->getBounds(), rowPlace);

        EXPECT_EQ (component->actionButton->isVisible(), c.actionText != nullptr);
        if (c.actionText != nullptr)
        {
            EXPECT_EQ (component->actionButton->getButtonText(), c.actionText);
            EXPECT_EQ (component->actionButton->getBounds(), rightPlace);
        }
        EXPECT_EQ (component->quitButton->isVisible(), c.quitText != nullptr);
        if (c.quitText != nullptr)
        {
            EXPECT_EQ (component->quitButton->getButtonText(), c.quitText);
            EXPECT_EQ (component->quitButton->getBounds(), c.quitAtRight ? rightPlace : leftPlace);
        }

        // The icon, from what is painted.
        const auto snapshot = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
        ASSERT_EQ (snapshot.getWidth(), 406);
        int inside = 0, outside = 0, differing = 0;
        for (int y = 0; y < 156; ++y)
            for (int x = 0; x < 406; ++x)
            {
                const auto pixel = snapshot.getPixelAt (x, y);
                const bool inIcon = iconArea.contains (x, y);
                if (isWarningColour (pixel))
                    ++(inIcon ? inside : outside);
                if (c.icon && inIcon)
                {
                    const auto want = reference.getPixelAt (x, y);
                    if (std::abs (pixel.getRed() - want.getRed()) > 2
                        || std::abs (pixel.getGreen() - want.getGreen()) > 2
                        || std::abs (pixel.getBlue() - want.getBlue()) > 2)
                        ++differing;
                }
            }
        EXPECT_EQ (outside, 0);
        if (c.icon)
        {
            EXPECT_GT (inside, 1000) << "no warning icon";
            EXPECT_EQ (differing, 0) << "the icon is not the warning image stretched into (20, 15, 64, 64)";
        }
        else
        {
            EXPECT_EQ (inside, 0) << "an icon where there should be none";
        }
    }
}

// Versions print as whole and hundredths: 102 as 1.02, 5 as 0.05.
TEST_F (Screens, VersionsShowWithTwoDecimals)
{
    createComponent();
    auto view = component->shownView();
    view.sequence = zeq::seqReady;
    view.deviceVersion = 5;
    component->showView (view);

    auto& layout = component->textLayout;
    EXPECT_EQ (textOf (layout, 0, layout.getNumGlyphs()),
               "Updates the version of your ZEQ-470 firmware. Current Version: Ver. 0.05 Update Version: Ver. 1.23");
}

// When the first block wraps (a narrow component), the second still starts one empty line below
// its last line.
TEST_F (Screens, SecondBlockMovesDownWithAWrappedFirstBlock)
{
    createComponent();
    auto view = component->shownView();
    view.sequence = zeq::seqReady;
    view.deviceVersion = 102;
    component->showView (view);
    component->setSize (200, 156);

    int firstGlyphs = 0;
    const std::vector<Block> blocks = { { "Updates the version of your ZEQ-470 firmware.\n\n", true, 20, 40 },
                                        { "Current Version: Ver. 1.02\nUpdate Version: Ver. 1.23", false, 40, 60 } };
    expectedLayout (blocks, 200, 156, &firstGlyphs);

    auto& layout = component->textLayout;
    ASSERT_LT (firstGlyphs, layout.getNumGlyphs());
    const float lastLine = lastTextLineTop (layout, 0, firstGlyphs);
    EXPECT_GE (lastLine, 33.0f) << "the first block did not wrap";
    EXPECT_NEAR (layout.getGlyph (firstGlyphs).getBounds().getY(), lastLine + 26.0f, 0.01f);
}

// The window title is string id 3 of the current language, set on the parent; another language
// rebuilds title, texts, button labels and font at once and keeps the choice selected.
TEST_F (Screens, TitleAndLanguageSwitch)
{
    createComponent();

    juce::Component window;
    window.setName ("untitled");
    component->updateCtrl();
    EXPECT_EQ (window.getName(), "untitled");

    window.addAndMakeVisible (*component);
    component->updateCtrl();
    EXPECT_EQ (window.getName(), "Updater Program");

    auto* texts = TxtLoader::getInstance();
    const struct
    {
        int id;
        const char* title;
        const char* firstBlock;
        const char* action;
        const char* quit;
    } languages[] = {
        { 12,
          "\xe3\x82\xa2\xe3\x83\x83\xe3\x83\x97\xe3\x83\x87\xe3\x83\xbc\xe3\x83\x88\xe3\x83\x97\xe3\x83\xad\xe3\x82\xb0\xe3\x83\xa9\xe3\x83\xa0",
          "\xe8\xa8\x80\xe8\xaa\x9e\xe3\x81\xae\xe9\x81\xb8\xe6\x8a\x9e", "OK",
          "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab" },
        { 2, "Programme de mise \xc3\xa0 jour", "Choix de la langue", "OK", "Annuler" },
        { 1, "Updater Program", "Language Selections", "OK", "Cancel" },
    };

    for (const auto& l : languages)
    {
        SCOPED_TRACE (l.title);
        component->languageBox->setSelectedId (l.id, juce::sendNotificationSync);

        EXPECT_EQ (texts->m_locale, l.id - 1);
        EXPECT_EQ (window.getName(), juce::String::fromUTF8 (l.title));
        EXPECT_EQ (component->languageBox->getSelectedId(), l.id);
        EXPECT_EQ (component->actionButton->getButtonText(), juce::String::fromUTF8 (l.action));
        EXPECT_EQ (component->quitButton->getButtonText(), juce::String::fromUTF8 (l.quit));
        EXPECT_EQ (juce::Font::getFallbackFontName(), texts->getFont (static_cast<unsigned> (l.id - 1)));

        int firstGlyphs = 0;
        auto expected = expectedLayout (
            { { texts->getString (8) + "\n\n", true, 20, 40 }, { texts->getString (9), false, 40, 60 } }, 406, 156,
            &firstGlyphs);
        expectSameLayout (component->textLayout, expected);
        EXPECT_EQ (textOf (component->textLayout, 0, firstGlyphs), juce::String::fromUTF8 (l.firstBlock));
    }

    destroyComponent();
}

} // namespace zeq::apptest
