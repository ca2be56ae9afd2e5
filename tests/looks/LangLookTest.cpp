// LangLookAndFeel: popup menu items drawn offscreen through a recording context.
#include <gtest/gtest.h>

#include "CustomLookAndFeel.h"
#include "FallbackFont.h"
#include "RecordingContext.h"
#include "TxtLoader.h"
#include "TypefaceLookAndFeel.h"
#include "fonts/FontResolver.h"

namespace
{
using zeq::test::Canvas;
using Kind = zeq::test::RecordingContext::Kind;
using Call = zeq::test::RecordingContext::Call;

/** The loader, a known fallback font before every test, the toolkit's state put back after. */
class LangLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fallback name is shared by the whole process, so it is saved before anything can
        // change it.
        savedFallback = juce::Font::getFallbackFontName();
        TxtLoader::createInstance();
        loader = TxtLoader::getInstance();
        // The tests compare against this name to tell a fallback that was restored, or never
        // touched, from one that a language name put in place.
        zeq::setFallbackFontName (previous);
    }

    void TearDown() override
    {
        zeq::setFallbackFontName (savedFallback);
        TxtLoader::releaseInstance();
    }

    struct Item
    {
        juce::String text;
        // The defaults describe an ordinary active item without extras. The tests fill this struct
        // by position, so the order of the members is part of its use: inserting or moving one
        // silently changes what the existing initialisers mean.
        int width = 200, height = 22;
        bool isSeparator = false, isActive = true, isHighlighted = false, isTicked = false, hasSubMenu = false;
        juce::String shortcut;
        // Both pointers are borrowed for one draw call; null stands for no icon and for the look's
        // own text colour.
        const juce::Drawable* icon = nullptr;
        const juce::Colour* textColour = nullptr;
    };

    void draw (Canvas& canvas, const Item& item)
    {
        look.drawPopupMenuItem (canvas.g, { 0, 0, item.width, item.height }, item.isSeparator, item.isActive,
                                item.isHighlighted, item.isTicked, item.hasSubMenu, item.text, item.shortcut, item.icon,
                                item.textColour);
    }

    const juce::String previous { "Previous Face" };
    juce::String savedFallback;
    TxtLoader* loader = nullptr;
    zeq::LangLookAndFeel look;
};

TEST_F (LangLook, EachLanguageNameDrawsWithItsOwnFontAsFallbackWhichIsRestoredAfter)
{
    ASSERT_NE (loader, nullptr);
    struct Case
    {
        juce::String text;
        juce::String fallback;
    };
    std::vector<Case> cases;
    for (unsigned i = 0; i < 12; ++i)
        cases.push_back ({ loader->getLang (i), loader->getFont (i) });
    // The match ignores case, and the Russian name shows that this holds beyond ASCII letters.
    cases.push_back ({ loader->getLang (2).toLowerCase(), loader->getFont (2) }); // "deutsch"
    cases.push_back ({ loader->getLang (6).toUpperCase(), loader->getFont (6) }); // "РУССКИЙ"
    cases.push_back ({ "Some other item", previous });                            // names no language
    // One trailing space is enough to make the text an ordinary item, so the fallback stays as it
    // was.
    cases.push_back ({ loader->getLang (2) + " ", previous });                    // not equal

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        for (bool highlighted : { false, true })
        {
            Canvas canvas (200, 22);
            // Tick, sub-menu arrow and shortcut are all switched on so that the fullest drawing
            // path runs. The shortcut's glyphs are in the list as well and have to be drawn under
            // the same fallback as the name.
            draw (canvas, { c.text, 200, 22, false, true, highlighted, true, true, "Ctrl+X" });
            auto glyphs = canvas.context.ofKind (Kind::drawGlyph);
            ASSERT_FALSE (glyphs.empty());
            // Each call carries the fallback name in force while it was drawn. That is the only
            // way to see the temporary switch, since the global name is back to the previous one
            // once the item is finished.
            for (auto* g : glyphs)
                EXPECT_EQ (g->fallbackFontName, c.fallback);
            EXPECT_EQ (juce::Font::getFallbackFontName(), previous);
        }
    }
}

TEST_F (LangLook, SeparatorDrawsTwoLinesOnePixelApartAndLeavesTheFallbackAlone)
{
    Canvas canvas (100, 10);
    // The text is a language name on purpose: a separator must ignore it, neither drawing it nor
    // switching the fallback.
    draw (canvas, { loader->getLang (2), 100, 10, true });

    ASSERT_EQ (canvas.context.calls.size(), 2u);
    auto lines = canvas.context.ofKind (Kind::drawLine);
    ASSERT_EQ (lines.size(), 2u);
    // The first line lies at half the item's height, 10 / 2 = 5, and both run from 5.5 to 100 -
    // 5.5 = 94.5. A faint black line above a faint white one gives an engraved look.
    EXPECT_EQ (lines[0]->line, juce::Line<float> (5.5f, 5.0f, 94.5f, 5.0f));
    EXPECT_EQ (lines[0]->fill.colour.getARGB(), 0x33000000u);
    EXPECT_EQ (lines[1]->line, juce::Line<float> (5.5f, 6.0f, 94.5f, 6.0f));
    EXPECT_EQ (lines[1]->fill.colour.getARGB(), 0x66FFFFFFu);
    for (auto* l : lines)
        EXPECT_EQ (l->fallbackFontName, previous);
    EXPECT_EQ (juce::Font::getFallbackFontName(), previous);
}

TEST_F (LangLook, HighlightIsAlwaysDarkBlueWithTheHighlightedTextColour)
{
    // Red is set so that a look which honoured the highlight background colour would fail; the
    // text colour, by contrast, has to be honoured.
    look.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colours::red);
    look.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFFFFEE00));
    const juce::Colour passed (0xFF00AA00);

    // A colour passed for the item must make no difference while it is highlighted.
    for (auto* textColour : { (const juce::Colour*)nullptr, &passed })
    {
        Canvas canvas (200, 22);
        draw (canvas, { "English", 200, 22, false, true, true, false, false, {}, nullptr, textColour });

        ASSERT_FALSE (canvas.context.calls.empty());
        const auto& first = canvas.context.calls.front();
        // The highlight leaves a one-pixel border all round, 200 - 2 by 22 - 2, which is why the
        // corner pixel checked below stays transparent.
        EXPECT_EQ (first.rect, juce::Rectangle<float> (1, 1, 198, 20));
        EXPECT_EQ (first.fill.colour.getARGB(), 0xFF000040u);
        EXPECT_EQ (canvas.pixel (197, 2).getARGB(), 0xFF000040u);
        EXPECT_TRUE (canvas.pixel (0, 0).isTransparent());

        auto glyphs = canvas.context.ofKind (Kind::drawGlyph);
        ASSERT_FALSE (glyphs.empty());
        for (auto* g : glyphs)
            EXPECT_EQ (g->fill.colour.getARGB(), 0xFFFFEE00u);
    }
}

TEST_F (LangLook, TextColourIsTheLooksOrThePassedOneAndInactiveItemsAreAtThirtyPercent)
{
    look.setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF123456));
    const juce::Colour passed (0xFF00AA00);

    struct Case
    {
        const juce::Colour* textColour;
        bool active;
        juce::uint32 rgb;
        float alpha;
    };
    for (auto c : { Case { nullptr, true, 0x123456, 1.0f }, Case { &passed, true, 0x00AA00, 1.0f },
                    Case { nullptr, false, 0x123456, 0.3f }, Case { &passed, false, 0x00AA00, 0.3f } })
    {
        Canvas canvas (200, 22);
        // The item is ticked so that one drawing yields both text and a path, and the two can be
        // held to the same colour.
        draw (canvas, { "English", 200, 22, false, c.active, false, true, false, {}, nullptr, c.textColour });

        auto glyphs = canvas.context.ofKind (Kind::drawGlyph);
        auto paths = canvas.context.ofKind (Kind::fillPath); // the tick
        ASSERT_FALSE (glyphs.empty());
        ASSERT_EQ (paths.size(), 1u);
        for (auto* call : { glyphs.front(), paths.front() })
        {
            EXPECT_EQ (call->fill.colour.getARGB() & 0xFFFFFFu, c.rgb);
            // Alpha is stored in eight bits, so 0.3 becomes 76 or 77 of 255; the tolerance takes
            // up that rounding.
            EXPECT_NEAR (call->fill.colour.getFloatAlpha(), c.alpha, 0.01f);
        }
    }
}

TEST_F (LangLook, FontIsReducedToAFractionOfTheItemHeightAndTextStartsAfterTheLeftBorder)
{
    struct Case
    {
        int height;
        float fontHeight;
        float textX;
    };
    // The font height is min (h / 1.3, 17): 22 gives 16.92, while 30 would give 23.08 and stays at
    // 17. The text positions equal 5/4 of the height with the fraction dropped: 27.5 becomes 27,
    // 20 gives 25 and 37.5 becomes 37.
    for (auto c : { Case { 22, 22.0f / 1.3f, 27.0f }, Case { 20, 20.0f / 1.3f, 25.0f }, Case { 30, 17.0f, 37.0f } })
    {
        SCOPED_TRACE (c.height);
        Canvas canvas (200, c.height);
        draw (canvas, { "English", 200, c.height });

        auto glyphs = canvas.context.ofKind (Kind::drawGlyph);
        // One glyph for each letter of "English".
        ASSERT_EQ (glyphs.size(), 7u);
        EXPECT_FLOAT_EQ (glyphs[0]->font.getHeight(), c.fontHeight);
        EXPECT_FALSE (glyphs[0]->font.isBold());
        EXPECT_NEAR (glyphs[0]->pathTransform.getTranslationX(), c.textX, 0.01f);
        for (size_t i = 1; i < glyphs.size(); ++i)
            EXPECT_GT (glyphs[i]->pathTransform.getTranslationX(), glyphs[i - 1]->pathTransform.getTranslationX());
    }
}

TEST_F (LangLook, TickIconShortcutAndSubMenuArrowSitInTheirBoxes)
{
    const int w = 200, h = 22, leftBorder = 27;
    const auto halfH = 11.0f;
    // The same reduced font that the item uses at this height, since the tick's box is as high as
    // its ascent.
    const auto ascent = juce::Font (h / 1.3f).getAscent();

    // Tick: scaled to fit (2, halfH - a/2, leftBorder - 4, a), proportions kept, centred.
    {
        Canvas canvas (w, h);
        draw (canvas, { "English", w, h, false, true, false, true });
        auto paths = canvas.context.ofKind (Kind::fillPath);
        ASSERT_EQ (paths.size(), 1u);
        const juce::Rectangle<float> box (2.0f, halfH - ascent * 0.5f, (float)(leftBorder - 4), ascent);
        const auto tick = paths[0]->rect;
        EXPECT_TRUE (box.expanded (0.01f).contains (tick)) << tick.toString() << " in " << box.toString();
        // A shape scaled to fit with its proportions kept fills the box in at least one direction;
        // which one depends on the ascent, so either is accepted.
        EXPECT_TRUE (std::abs (tick.getWidth() - box.getWidth()) < 0.01f
                     || std::abs (tick.getHeight() - box.getHeight()) < 0.01f);
        EXPECT_NEAR (tick.getCentreX(), box.getCentreX(), 0.01f);
        EXPECT_NEAR (tick.getCentreY(), box.getCentreY(), 0.01f);

        // The counterpart without a tick draws no path at all, which shows that the single path
        // above was the tick.
        Canvas unticked (w, h);
        draw (unticked, { "English", w, h });
        EXPECT_TRUE (unticked.context.ofKind (Kind::fillPath).empty());
    }

    // Icon in place of the tick: a large one is reduced into (2, 1, leftBorder - 4, h - 2),
    // centred; a small one keeps its size.
    {
        juce::Image big (juce::Image::ARGB, 100, 50, true), small (juce::Image::ARGB, 6, 4, true);
        big.clear (big.getBounds(), juce::Colours::red);
        small.clear (small.getBounds(), juce::Colours::red);
        juce::DrawableImage bigIcon (big), smallIcon (small);
        const juce::Rectangle<float> box (2.0f, 1.0f, (float)(leftBorder - 4), (float)(h - 2));

        struct Case
        {
            const juce::Drawable* icon;
            juce::Rectangle<float> expected;
        };
        // The box is 23 × 20. The 100 × 50 image is limited by its width, 23 / 100 = 0.23, and
        // becomes 23 × 11.5; the height alone would have allowed 0.4. The 6 × 4 image already fits
        // and is not enlarged.
        for (auto c : { Case { &bigIcon, juce::Rectangle<float> (23.0f, 11.5f).withCentre (box.getCentre()) },
                        Case { &smallIcon, juce::Rectangle<float> (6.0f, 4.0f).withCentre (box.getCentre()) } })
        {
            Canvas canvas (w, h);
            // The item is ticked as well, to show that the icon takes precedence over the tick.
            draw (canvas, { "English", w, h, false, true, false, true, false, {}, c.icon });
            auto images = canvas.context.ofKind (Kind::drawImage);
            ASSERT_EQ (images.size(), 1u);
            // The recorded rectangle is in the image's own coordinates, so the transform has to be
            // applied before comparing with the box.
            const auto drawn = images[0]->rect.transformedBy (images[0]->transform);
            EXPECT_NEAR (drawn.getX(), c.expected.getX(), 0.01f);
            EXPECT_NEAR (drawn.getY(), c.expected.getY(), 0.01f);
            EXPECT_NEAR (drawn.getWidth(), c.expected.getWidth(), 0.01f);
            EXPECT_NEAR (drawn.getHeight(), c.expected.getHeight(), 0.01f);
            EXPECT_TRUE (canvas.context.ofKind (Kind::fillPath).empty()); // no tick with an icon
        }
    }

    // Shortcut: 0.75 of the item font, squeezed to 0.95, ending at most 8 pixels from the right.
    {
        Canvas canvas (w, h);
        draw (canvas, { "English", w, h, false, true, false, false, false, "Ctrl+Q" });
        auto glyphs = canvas.context.ofKind (Kind::drawGlyph);
        // Seven glyphs for "English" and six for "Ctrl+Q". The shortcut is drawn after the text,
        // so the last glyph is its Q.
        ASSERT_EQ (glyphs.size(), 7u + 6u);
        const auto* last = glyphs.back();
        EXPECT_FLOAT_EQ (last->font.getHeight(), h / 1.3f * 0.75f);
        EXPECT_FLOAT_EQ (last->font.getHorizontalScale(), 0.95f);
        // The Q has to start between 180 and 192: left of the 8-pixel margin, yet close enough to
        // prove right alignment.
        EXPECT_GT (last->pathTransform.getTranslationX(), (float)w - 20.0f);
        EXPECT_LT (last->pathTransform.getTranslationX(), (float)w - 8.0f);
    }

    // Sub-menu arrow: 0.6 × the unreduced popup font's ascent high, from x = w - 0.6 h.
    {
        Canvas canvas (w, h);
        draw (canvas, { "English", w, h, false, true, false, false, true });
        auto paths = canvas.context.ofKind (Kind::fillPath);
        ASSERT_EQ (paths.size(), 1u);
        // The arrow is measured with the full 17-pixel font although the text at this height uses
        // 16.92. Its left edge is at 200 - 13.2 = 186.8.
        const auto arrowH = 0.6f * juce::Font (17.0f).getAscent();
        const auto arrow = paths[0]->rect;
        EXPECT_NEAR (arrow.getX(), w - 0.6f * h, 0.01f);
        EXPECT_NEAR (arrow.getWidth(), 0.6f * arrowH, 0.01f);
        EXPECT_NEAR (arrow.getHeight(), arrowH, 0.01f);
        EXPECT_NEAR (arrow.getCentreY(), halfH, 0.01f);
    }
}

/** With the updater's default look resolving "<Sans-Serif>" through the fallback name, every
    character of every language name is drawn from a face that has it. */
TEST_F (LangLook, EveryLanguageNameIsDrawnFromAFaceThatCoversItsScript)
{
    zeq::TypefaceLookAndFeel typefaces;
    // Fonts find their typeface through the default look, not through the look that draws the
    // item, so it has to be installed globally for the glyphs below to resolve through it.
    juce::LookAndFeel::setDefaultLookAndFeel (&typefaces);
    zeq::setFallbackFontName (loader->getFont (0)); // the screen's fallback while English is shown

    for (unsigned i = 0; i < 12; ++i)
    {
        const auto name = loader->getLang (i);
        SCOPED_TRACE (name);
        Canvas canvas (300, 22);
        draw (canvas, { name, 300, 22 });

        auto glyphs = canvas.context.ofKind (Kind::drawGlyph);
        // Spaces produce no glyph call, so they are left out of the count. The equality also
        // ensures that each remaining character has exactly one glyph, which the pairing below
        // relies on.
        ASSERT_EQ ((int)glyphs.size(), name.removeCharacters (" ").length());
        int index = 0;
        for (auto c : name)
        {
            if (c == ' ')
                continue;
            // The index advances only for characters that are drawn, keeping glyph and character
            // in step across a space.
            auto typeface = glyphs[(size_t)index++]->font.getTypefacePtr();
            ASSERT_NE (typeface, nullptr);
            EXPECT_TRUE (zeq::platform::typefaceHasGlyph (*typeface, c))
                << "U+" << juce::String::toHexString ((int)c) << " from " << typeface->getName();
        }
    }

    // Puts the toolkit's built-in default back before the local look is destroyed; otherwise later
    // tests would resolve fonts through a dead object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace
