// Every language shows: with the program's default look installed, each language name in the
// language menu and each message on the screen is drawn with a face that has a glyph for every
// character, the messages fit their places on the 406 x 156 screen, and the result is drawn into
// language_proof.png in the build folder for a look.
#include "FallbackFont.h"
#include "TxtLoader.h"
#include "TypefaceLookAndFeel.h"
#include "fonts/FontResolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 406;
constexpr int kHeight = 156;
constexpr float kTextHeight = 13.0f;
const juce::Colour kBackground (234, 234, 234);

/** The characters of text that the font's own face cannot draw. */
juce::String missingGlyphs (const juce::Font& font, const juce::String& text)
{
    juce::String missing;
    auto typeface = font.getTypefacePtr();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != '\n' && c != '\r' && ! zeq::platform::typefaceHasGlyph (*typeface, c))
            missing << juce::String::charToString (c) << " (U+" << juce::String::toHexString ((int)c).toUpperCase()
                    << ") ";
    }

    return missing;
}

/** Message id with its arguments as the screen formats them: the device name for %s, 1.23 for
    a version. */
juce::String message (const TxtLoader& loader, zeq::TextId id)
{
    return loader.getString (id).replace ("%s", loader.getString (zeq::TextId::deviceName)).replace ("%d.%02d", "1.23");
}

struct Block
{
    juce::String text;
    bool bold;
    float x;
    bool belowPrevious; // y: one empty line below the first block, else 20
    float width;
};

struct Screen
{
    const char* name;
    std::vector<Block> blocks;
    float controlsTop; // top of the combo box / progress bar or of the buttons
};

std::vector<Screen> screensOf (const TxtLoader& t)
{
    using T = zeq::TextId;
    const float w = kWidth;
    return {
        { "language",
          { { t.getString (T::languageHeading) + "\n\n", true, 20, false, w - 40 },
            { t.getString (T::languagePrompt), false, 40, true, w - 60 } },
          kHeight - 80.0f },
        { "update-file error",
          { { t.getString (T::updateFileInvalid), false, 105, false, w - 125 } },
          kHeight - 40.0f },
        { "not connected", { { message (t, T::deviceNotConnected), false, 105, false, w - 125 } }, kHeight - 40.0f },
        { "ready",
          { { message (t, T::readyHeading) + "\n\n", true, 20, false, w - 40 },
            { message (t, T::deviceVersion) + "\n" + message (t, T::updateVersion), false, 40, true, w - 60 } },
          kHeight - 40.0f },
        { "updating",
          { { message (t, T::updatingHeading) + "\n\n", true, 20, false, w - 40 },
            { t.getString (T::updatingPrompt), false, 40, true, w - 60 } },
          kHeight - 80.0f },
        { "complete", { { message (t, T::updateComplete), false, 20, false, w - 40 } }, kHeight - 40.0f },
        { "error",
          { { t.getString (T::errorOccurred) + "\n" + t.getString (T::updateFailed), false, 105, false, w - 125 } },
          kHeight - 40.0f },
    };
}

/** Lays the blocks out as the screen does: fitted text, top-left, 13 pixels, at most
    (h - y) / 13 lines, squeezed to 70 % at most. */
juce::GlyphArrangement layOut (const Screen& screen, const juce::String& fontName)
{
    juce::GlyphArrangement layout;

    for (const auto& block : screen.blocks)
    {
        float y = 20.0f;
        if (block.belowPrevious && layout.getNumGlyphs() > 0)
            y = layout.getGlyph (layout.getNumGlyphs() - 1).getBounds().getBottom();

        const juce::Font font (fontName, kTextHeight, block.bold ? juce::Font::bold : juce::Font::plain);
        const float height = (float)kHeight - y;
        layout.addFittedText (font, block.text, block.x, y, block.width, height, juce::Justification::topLeft,
                              (int)(height / kTextHeight), 0.7f);
    }

    return layout;
}

int countVisible (const juce::String& text)
{
    // The toolkit lays out no-break spaces as whitespace glyphs too.
    int n = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! juce::CharacterFunctions::isWhitespace (c) && c != 0xa0 && c != 0x2007 && c != 0x202f && c != 0x2060)
            ++n;
    }
    return n;
}

int countVisible (juce::GlyphArrangement& layout)
{
    int n = 0;
    for (int i = 0; i < layout.getNumGlyphs(); ++i)
        if (! layout.getGlyph (i).isWhitespace())
            ++n;
    return n;
}
} // namespace

class RenderProof : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        TxtLoader::releaseInstance();
        loader = TxtLoader::getInstance();
    }

    void TearDown() override
    {
        zeq::setFallbackFontName ({});
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
        TxtLoader::releaseInstance();
    }

    /** As the screen's rebuild: the language's messages, its font as the fallback font. */
    void selectLanguage (int locale)
    {
        loader->setLocale ((unsigned)locale);
        zeq::setFallbackFontName (loader->getFont());
    }

    zeq::TypefaceLookAndFeel look;
    TxtLoader* loader = nullptr;
};

TEST_F (RenderProof, EveryLanguageNameHasAllItsGlyphsInTheMenuWhateverTheCurrentLanguage)
{
    for (int current = 0; current < kLocaleCount; ++current)
    {
        selectLanguage (current);

        for (int item = 0; item < kLocaleCount; ++item)
        {
            // As the language menu draws an item: its own language's font as the fallback, the
            // popup menu's default font, then the current language's font back.
            const juce::String before = juce::Font::getFallbackFontName();
            zeq::setFallbackFontName (loader->getFont ((unsigned)item));
            EXPECT_EQ (missingGlyphs (look.getPopupMenuFont(), loader->getLang ((unsigned)item)), "")
                << "current " << current << ", item " << loader->getLang ((unsigned)item);
            zeq::setFallbackFontName (before);
        }

        // Texts in the toolkit's default font (combo box, progress bar) use the current language's face.
        EXPECT_EQ (missingGlyphs (juce::Font (16.0f),
                                  loader->getLang ((unsigned)current) + message (*loader, zeq::TextId::languagePrompt)),
                   "")
            << "current " << current;
    }
}

TEST_F (RenderProof, EveryMessageOfEveryLanguageHasAllItsGlyphsInTheScreenFont)
{
    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        selectLanguage (locale);

        for (const auto style : { juce::Font::plain, juce::Font::bold })
        {
            const juce::Font font (loader->getFont(), kTextHeight, style);

            for (unsigned id = 0; id < 20; ++id)
                EXPECT_EQ (missingGlyphs (font, message (*loader, static_cast<zeq::TextId> (id))), "")
                    << "language " << locale << " (" << loader->getFont() << "), id " << id << ", face "
                    << font.getTypefacePtr()->getName() << " " << font.getTypefacePtr()->getStyle();
        }
    }
}

TEST_F (RenderProof, TheScreenFontFollowsTheStyleAndTheLanguage)
{
    selectLanguage (0);
    const auto plain = juce::Font ("Arial", kTextHeight, juce::Font::plain).getTypefacePtr();
    const auto bold = juce::Font ("Arial", kTextHeight, juce::Font::bold).getTypefacePtr();
    EXPECT_NE (plain.get(), bold.get());
    EXPECT_TRUE (bold->getStyle().containsIgnoreCase ("Bold")) << bold->getStyle();
    EXPECT_FALSE (plain->getStyle().containsIgnoreCase ("Bold")) << plain->getStyle();

    // Simplified and Traditional Chinese share a name but get the face of their own script.
    EXPECT_EQ (zeq::languageOfFont ("STHeiti"), "zh-Hans");
    EXPECT_EQ (zeq::languageOfFont ("Osaka-Mono"), "ja");
    EXPECT_EQ (zeq::languageOfFont ("Geneva CY"), "ru");
    EXPECT_EQ (zeq::languageOfFont ("Arial"), "en");
    EXPECT_EQ (zeq::languageOfFont ("Comic Sans"), "");
    const auto hans = zeq::platform::findFontFace ("STHeiti", false, false, "zh-Hans");
    const auto hant = zeq::platform::findFontFace ("STHeiti", false, false, "zh-Hant");
    ASSERT_TRUE (hans.has_value() && hant.has_value());
    // (Where faces are known by family alone, as on Windows, the file is empty.)
    EXPECT_FALSE (hans->file == hant->file && hans->index == hant->index && hans->family == hant->family)
        << hans->family << " / " << hant->family;

    // A fallback switch reaches the default font at once; an empty name gives the toolkit's face.
    zeq::setFallbackFontName ("Osaka-Mono");
    EXPECT_EQ (missingGlyphs (juce::Font (17.0f), juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac")), "");
    zeq::setFallbackFontName ("Arial");
    EXPECT_NE (missingGlyphs (juce::Font (17.0f), juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac")), "");
    zeq::setFallbackFontName ({});
    EXPECT_NE (juce::Font (17.0f).getTypefacePtr(), nullptr);
}

TEST_F (RenderProof, ACharacterTheFaceLacksIsTakenFromTheFallbackFont)
{
    const juce::String japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac");
    const auto widthInArial = [&japanese] {
        return juce::Font ("Arial", kTextHeight, juce::Font::plain).getStringWidthFloat (japanese);
    };

    zeq::setFallbackFontName ("Arial");
    ASSERT_NE (missingGlyphs (juce::Font ("Arial", kTextHeight, juce::Font::plain), japanese), "")
        << "the Latin face is expected to lack Japanese";
    EXPECT_EQ (widthInArial(), 0.0f);

    zeq::setFallbackFontName ("Osaka-Mono");
    EXPECT_GT (widthInArial(), 2 * 0.8f * kTextHeight);

    juce::Path outline;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    auto arial = juce::Font ("Arial", kTextHeight, juce::Font::plain).getTypefacePtr();
    arial->getGlyphPositions (japanese, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 2);
    EXPECT_TRUE (arial->getOutlineForGlyph (glyphs[0], outline));
    EXPECT_FALSE (outline.isEmpty());
}

TEST_F (RenderProof, GlyphCheckOfTheToolkitsOwnFacesComparesWithTheMissingGlyphShape)
{
    // The toolkit's own face draws its "missing" box for a character it lacks.
    const juce::Font dejaVu ("DejaVu Sans", kTextHeight, juce::Font::plain);
    auto own = juce::Font::getDefaultTypefaceForFont (dejaVu);
    ASSERT_NE (own, nullptr);
    EXPECT_TRUE (zeq::platform::typefaceHasGlyph (*own, 'A'));
    EXPECT_TRUE (zeq::platform::typefaceHasGlyph (*own, 0x0416));  // Cyrillic Zhe
    EXPECT_FALSE (zeq::platform::typefaceHasGlyph (*own, 0x65e5)); // CJK "sun"
}

TEST_F (RenderProof, EveryMessageFitsItsPlaceOnTheScreen)
{
    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        selectLanguage (locale);

        for (const auto& screen : screensOf (*loader))
        {
            SCOPED_TRACE (juce::String ("language ") + juce::String (locale) + ", " + screen.name);
            auto layout = layOut (screen, loader->getFont());

            int expected = 0;
            for (const auto& block : screen.blocks)
                expected += countVisible (block.text);

            EXPECT_EQ (countVisible (layout), expected) << "text cut short";
            EXPECT_LE (layout.getBoundingBox (0, -1, true).getBottom(), screen.controlsTop)
                << "text runs into the controls";
            EXPECT_LE (layout.getBoundingBox (0, -1, false).getRight(), (float)kWidth - 20.0f + 0.5f);
        }

        // Button captions (bold, 13 pixels, in 100 x 20 buttons with a 4-pixel inset) need no squeezing.
        using T = zeq::TextId;
        for (auto id : { T::okButton, T::startButton, T::cancelButton, T::closeButton })
            EXPECT_LE (juce::Font (loader->getFont(), kTextHeight, juce::Font::bold)
                           .getStringWidthFloat (loader->getString (id)),
                       92.0f)
                << "language " << locale << ", id " << zeq::indexOf (id);
    }
}

TEST_F (RenderProof, DrawsEveryLanguageScreenAndTheMenu)
{
    constexpr int columns = 3;
    constexpr int menuWidth = 220;
    constexpr int itemHeight = 22;
    juce::Image picture (juce::Image::RGB, columns * kWidth + menuWidth, 4 * kHeight, true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colours::white);

    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        selectLanguage (locale);
        const int left = (locale % columns) * kWidth;
        const int top = (locale / columns) * kHeight;
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (left, top);
        g.reduceClipRegion (0, 0, kWidth, kHeight);

        // The language screen: messages, the combo box with the current name, OK and Cancel.
        g.fillAll (kBackground);
        g.setColour (juce::Colours::black);
        layOut (screensOf (*loader)[0], loader->getFont()).draw (g);

        g.setColour (juce::Colours::white);
        g.fillRect (20, kHeight - 80, kWidth - 40, 20);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (16.0f));
        g.drawFittedText (loader->getLang ((unsigned)locale), 25, kHeight - 80, kWidth - 50, 20,
                          juce::Justification::centredLeft, 1);

        const juce::Rectangle<int> right (kWidth - 120, kHeight - 40, 100, 20),
            leftPlace (kWidth - 230, kHeight - 40, 100, 20);
        g.setFont (juce::Font (loader->getFont(), kTextHeight, juce::Font::bold));
        for (const auto& [area, id] :
             { std::make_pair (right, zeq::TextId::okButton), std::make_pair (leftPlace, zeq::TextId::cancelButton) })
        {
            g.setColour (juce::Colours::white);
            g.fillRoundedRectangle (area.toFloat(), 10.0f);
            g.setColour (juce::Colours::darkgrey);
            g.drawRoundedRectangle (area.toFloat(), 10.0f, 1.0f);
            g.setColour (juce::Colour (16, 16, 16));
            g.drawFittedText (loader->getString (id), area.reduced (4), juce::Justification::centred, 1, 0.7f);
        }

        // The ready and updating headings below, smaller, as a second sample of each language.
        g.setFont (juce::Font (loader->getFont(), 11.0f, juce::Font::plain));
        g.setColour (juce::Colours::darkblue);
        g.drawFittedText (message (*loader, zeq::TextId::updateComplete), 20, kHeight - 18, kWidth - 40, 14,
                          juce::Justification::centredLeft, 1, 0.7f);
    }

    // The language menu while the current language is Japanese: each item with its own font.
    selectLanguage (11);
    const int menuLeft = columns * kWidth;
    for (int item = 0; item < kLocaleCount; ++item)
    {
        const juce::String before = juce::Font::getFallbackFontName();
        zeq::setFallbackFontName (loader->getFont ((unsigned)item));
        const int y = item * itemHeight + 10;
        if (item == 2)
        {
            g.setColour (juce::Colour (0xff000040));
            g.fillRect (menuLeft + 1, y + 1, menuWidth - 2, itemHeight - 2);
        }
        g.setColour (item == 2 ? juce::Colours::white : juce::Colours::black);
        g.setFont (look.getPopupMenuFont().withHeight (juce::jmin (17.0f, itemHeight / 1.3f)));
        g.drawFittedText (loader->getLang ((unsigned)item), menuLeft + 27, y, menuWidth - 31, itemHeight,
                          juce::Justification::centredLeft, 1);
        zeq::setFallbackFontName (before);
    }

    const juce::File file = juce::File (ZEQ_TEST_OUTPUT_DIR).getChildFile ("language_proof.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }
    std::cout << "[ picture ] " << file.getFullPathName() << std::endl;

    // Every screen's message area and every menu item has ink: something was drawn.
    const auto hasInk = [&picture] (juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt (x, y).getBrightness() < 0.3f)
                    return true;
        return false;
    };

    for (int locale = 0; locale < kLocaleCount; ++locale)
        EXPECT_TRUE (hasInk ({ (locale % columns) * kWidth + 20, (locale / columns) * kHeight + 20, kWidth - 40, 50 }))
            << locale;
    for (int item = 0; item < kLocaleCount; ++item)
    {
        if (item != 2)
        {
            EXPECT_TRUE (hasInk ({ menuLeft + 27, item * itemHeight + 10, menuWidth - 31, itemHeight })) << item;
        }
    }
}
