#include "ScreenGallery.h"

#include "AlineButton.h"
#include "FallbackFont.h"
#include "HidCtrl.h"
#include "MessageLoop.h"
#include "Formatted.h"
#include "MainComponent.h"
#include "Table.h"
#include "TxtLoader.h"
#include "Version.h"
#include "screens/SystemWording.h"
#include "controller/SequenceRules.h"
#include "screens/ScreenTable.h"
#include "fonts/FontResolver.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace zeq::gallery
{
namespace
{
constexpr float textHeight = 13.0f;  // the screen's message font
constexpr float squeezeNote = 0.85f; // narrower than this reads as squeezed

const TxtLoader& texts()
{
    return *TxtLoader::getInstance();
}

void pumpMessages (int ms)
{
    zeq::harness::pumpFor (std::chrono::milliseconds (ms));
}

//==============================================================================
// What the screen is meant to show: its message blocks, written out here by hand and not read from
// the screens table that the screen builds from, so a check compares the drawing with the intent
// and a wrong row in the table shows as a fault. A new screen needs its case here.

struct Block
{
    juce::String text;
    bool bold;
    float x;
};

juce::String text (TextId id)
{
    return texts().getString (id);
}

juce::String withDeviceName (TextId id)
{
    return formatted (text (id).toUTF8(), text (TextId::deviceName).toUTF8().getAddress());
}

juce::String withVersion (TextId id, int version)
{
    const auto parts = zeq::versionParts (version);
    return formatted (text (id).toUTF8(), parts.major, parts.minor);
}

std::vector<Block> blocksOf (Screen screen, int currentVersion, int updVersion)
{
    using T = TextId;

    switch (screen)
    {
        case Screen::language:
            return { { text (T::languageHeading) + "\n\n", true, 20 }, { text (T::languagePrompt), false, 40 } };
        case Screen::notConnected: return { { withDeviceName (T::deviceNotConnected), false, 105 } };
        case Screen::noAccess: return { { withDeviceName (zeq::accessDeniedText()), false, 105 } };
        case Screen::inUse: return { { withDeviceName (T::deviceInUse), false, 105 } };
        case Screen::ready:
            return { { withDeviceName (T::readyHeading) + "\n\n", true, 20 },
                     { withVersion (T::deviceVersion, currentVersion) + "\n"
                           + withVersion (T::updateVersion, updVersion),
                       false, 40 } };
        case Screen::updating:
            return { { withDeviceName (T::updatingHeading) + "\n\n", true, 20 },
                     { text (T::updatingPrompt), false, 40 } };
        case Screen::complete: return { { withDeviceName (T::updateComplete), false, 20 } };
        case Screen::error: return { { text (T::errorOccurred) + "\n" + text (T::updateFailed), false, 105 } };
        case Screen::updateFileError: return { { text (T::updateFileInvalid), false, 105 } };
    }

    return {};
}

bool isBlank (juce::juce_wchar c)
{
    // The toolkit lays out no-break and other spaces as whitespace glyphs as well.
    return juce::CharacterFunctions::isWhitespace (c) || c == 0xa0 || c == 0x2007 || c == 0x202f || c == 0x2060;
}

/** The characters that draw something, in order. */
juce::String visibleCharacters (const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); ! isBlank (c))
            out += juce::String::charToString (c);
    return out;
}

juce::String visibleCharacters (juce::GlyphArrangement& layout, int start = 0, int end = -1)
{
    juce::String out;
    if (end < 0)
        end = layout.getNumGlyphs();
    for (int i = start; i < end; ++i)
        if (const auto& g = layout.getGlyph (i); ! g.isWhitespace() && ! isBlank (g.getCharacter()))
            out += juce::String::charToString (g.getCharacter());
    return out;
}

/** Lays out one line as the toolkit's drawFittedText does. */
juce::GlyphArrangement fitted (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                               juce::Justification justification, int maximumLines, float minimumScale)
{
    juce::GlyphArrangement layout;
    layout.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification,
                          maximumLines, minimumScale);
    return layout;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\n", "\\n") + "\"";
}

/** The narrowest horizontal scale among the visible glyphs of layout, against the font's own
    advance width of each character (1 when nothing is squeezed). */
float narrowestScale (juce::GlyphArrangement& layout, const juce::Font& font)
{
    float narrowest = 1.0f;
    for (int i = 0; i < layout.getNumGlyphs(); ++i)
    {
        const auto& g = layout.getGlyph (i);
        if (g.isWhitespace())
            continue;
        const auto natural = font.getStringWidthFloat (juce::String::charToString (g.getCharacter()));
        if (natural > 2.0f)
            narrowest = juce::jmin (narrowest, (g.getRight() - g.getLeft()) / natural);
    }
    return narrowest;
}

/** Checks one caption drawn on one line (buttons, box text, list items): glyphs and fit. */
void checkLine (std::vector<std::string>& problems, const juce::String& what, const juce::Font& font,
                const juce::String& text, juce::Rectangle<float> area, juce::Justification justification,
                float minimumScale)
{
    if (const auto missing = missingGlyphs (font, text); missing.isNotEmpty())
        problems.push_back ((what + " " + quoted (text) + ": no glyph for " + missing).toStdString());

    auto layout = fitted (font, text, area, justification, 1, minimumScale);
    if (visibleCharacters (layout) != visibleCharacters (text))
        problems.push_back ((what + " " + quoted (text) + " is cut short to " + quoted (visibleCharacters (layout))
                             + " in " + juce::String (area.getWidth()) + " px")
                                .toStdString());
}

/** The top of the first control under the messages: the language box or the progress bar when
    one shows, else the buttons. */
float controlsTop (MainComponent& screen)
{
    float top = (float)screen.getHeight();
    for (auto* c :
         { static_cast<juce::Component*> (screen.languageBox), static_cast<juce::Component*> (screen.progressBar),
           static_cast<juce::Component*> (screen.actionButton), static_cast<juce::Component*> (screen.quitButton) })
        if (c->isVisible())
            top = juce::jmin (top, (float)c->getY());
    return top;
}

/** The ids and texts of the language box's list, as the box shows it. */
struct ListItem
{
    int id;
    juce::String text;
};

std::vector<ListItem> listItems (juce::ComboBox& box)
{
    std::vector<ListItem> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.push_back ({ box.getItemId (i), box.getItemText (i) });
    return items;
}
} // namespace

//==============================================================================
const std::vector<Shot>& allShots()
{
    static const std::vector<Shot> shots = [] {
        std::vector<Shot> list;
        for (const auto& row : screenTable())
        {
            list.push_back ({ row.screen, false });
            if (row.row == RowControl::languageBox)
                list.push_back ({ row.screen, true });
        }
        return list;
    }();
    return shots;
}

juce::String shotName (const Shot& shot)
{
    return juce::String (layoutOf (shot.screen).name) + (shot.listOpen ? "-menu" : "");
}

juce::String localeTag (int locale)
{
    return juce::isPositiveAndBelow (locale, kLocaleCount) ? plangList[locale].code.toLowerCase() : juce::String();
}

void showScreen (MainComponent& screen, const Shot& shot, const ScreenState& state)
{
    const auto& shownIn = layoutOf (shot.screen).shownIn;
    SessionView view;
    view.sequence = shownIn.sequence;
    view.fileValid = shownIn.fileValid;
    view.absence = shownIn.absence;
    view.updateVersion = shownIn.fileValid ? state.updateVersion : -1;
    view.deviceVersion = view.sequence == seqReady ? state.deviceVersion : -1;
    view.progress = state.progress;

    if (screen.getWidth() != screenWidth || screen.getHeight() != screenHeight)
    {
        screen.showView (view);
        screen.setSize (screenWidth, screenHeight); // rebuilds through resized()
    }
    else
        screen.showView (view);
}

void settleProgressBar (MainComponent& screen, int limitMs)
{
    juce::ignoreUnused (screen);
    pumpMessages (limitMs);
}

juce::Image renderScreen (MainComponent& screen)
{
    auto image = screen.createComponentSnapshot (screen.getLocalBounds(), true, 1.0f);
    return image.convertedToFormat (juce::Image::RGB);
}

juce::Image renderLanguageMenu (MainComponent& screen)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return {};

    showScreen (screen, { Screen::language, true });
    const auto base = renderScreen (screen);
    auto& box = *screen.languageBox;

    // The box's own way of opening its list: its items, the current one ticked, its look, its
    // options (below the box, at least as wide, items as high as the box's text).
    box.showPopup();

    // The list is a new window on the desktop named "menu", laid out and highlighted by the time
    // showPopup returns. Draw it at once: a list in a process without the keyboard focus closes
    // itself on its next timer turn.
    juce::Component::SafePointer<juce::Component> popup;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            popup = c;

    juce::Image result;

    if (popup != nullptr)
    {
        const auto list = popup->createComponentSnapshot (popup->getLocalBounds(), true, 1.0f);
        const auto at = popup->getScreenPosition() - box.getScreenPosition() + box.getPosition();
        const auto listArea = list.getBounds().withPosition (at);
        const auto canvas = base.getBounds().getUnion (listArea);

        result = juce::Image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (result);
        g.drawImageAt (base, -canvas.getX(), -canvas.getY());
        g.drawImageAt (list, listArea.getX() - canvas.getX(), listArea.getY() - canvas.getY());
    }

    // Close it and let the toolkit delete it before the next one opens.
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = 0; i < 100 && popup != nullptr; ++i)
        pumpMessages (5);
    return result;
}

//==============================================================================
juce::String missingGlyphs (const juce::Font& font, const juce::String& text)
{
    // A face without the character hands it to the fallback face, glyph by glyph, as the
    // toolkit's custom typefaces do; only a character neither has is drawn without a glyph.
    auto face = font.getTypefacePtr();
    const juce::Font fallbackFont (juce::Font::getFallbackFontName(), juce::Font::getFallbackFontStyle(), 10.0f);
    auto fallback = fallbackFont.getTypefacePtr();

    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isBlank (c))
            continue;
        if (face != nullptr && platform::typefaceHasGlyph (*face, c))
            continue;
        if (fallback != nullptr && platform::typefaceHasGlyph (*fallback, c))
            continue;
        missing << juce::String::charToString (c) << " (U+" << juce::String::toHexString ((int)c).toUpperCase() << ") ";
    }
    return missing.trimEnd();
}

std::vector<std::string> checkScreen (MainComponent& screen, const Shot& shot, const ScreenState& state)
{
    std::vector<std::string> problems;
    const auto fontName = texts().getFont();
    const auto w = (float)screen.getWidth();

    // The messages: every character drawn, in order, with a glyph, and inside the block's place.
    const auto blocks = blocksOf (shot.screen, screen.shownView().deviceVersion, screen.shownView().updateVersion);
    juce::String expected;
    float left = w;
    for (const auto& b : blocks)
    {
        const juce::Font font (fontName, textHeight, b.bold ? juce::Font::bold : juce::Font::plain);
        if (const auto missing = missingGlyphs (font, b.text); missing.isNotEmpty())
            problems.push_back (("message " + quoted (b.text) + ": no glyph for " + missing).toStdString());
        expected += visibleCharacters (b.text);
        left = juce::jmin (left, b.x);
    }

    auto& layout = screen.textLayout;
    if (const auto drawn = visibleCharacters (layout); drawn != expected)
        problems.push_back (("messages drawn as " + quoted (drawn) + " instead of " + quoted (expected)).toStdString());

    const auto bottomLimit = controlsTop (screen);
    const auto rightLimit = w - 20.0f; // every block ends 20 pixels from the right edge
    juce::Rectangle<float> ink;
    for (int i = 0; i < layout.getNumGlyphs(); ++i)
        if (const auto& g = layout.getGlyph (i); ! g.isWhitespace())
            ink = ink.isEmpty() ? g.getBounds() : ink.getUnion (g.getBounds());

    constexpr float tolerance = 0.5f;
    if (! ink.isEmpty())
    {
        if (ink.getX() < left - tolerance || ink.getRight() > rightLimit + tolerance)
            problems.push_back (("messages run outside their place: x " + juce::String (ink.getX(), 1) + " to "
                                 + juce::String (ink.getRight(), 1) + ", allowed " + juce::String (left, 0) + " to "
                                 + juce::String (rightLimit, 0))
                                    .toStdString());
        if (ink.getBottom() > bottomLimit + tolerance)
            problems.push_back (("messages run under the controls: text bottom " + juce::String (ink.getBottom(), 1)
                                 + ", controls start at " + juce::String (bottomLimit, 0))
                                    .toStdString());
    }

    // The buttons' captions: one line, 13 pixels, bold (the screen's button style), squeezed to
    // 70 % at most before they are cut.
    for (auto* button : { screen.actionButton, screen.quitButton })
    {
        if (! button->isVisible())
            continue;
        const auto h = (float)button->getHeight();
        const juce::Font font (fontName, juce::jmin (0.8f * h, 13.0f), juce::Font::bold);
        checkLine (problems, "button", font, button->getButtonText(), button->getLocalBounds().toFloat().reduced (4.0f),
                   juce::Justification::centred, 0.7f);
    }

    // The language box: its text in the box's font (the default face, which is the current
    // language's font), and every list item as the list draws it, with its own language's font as
    // the fallback face while it is drawn.
    if (screen.languageBox->isVisible())
    {
        auto& box = *screen.languageBox;
        auto& lf = box.getLookAndFeel();
        const auto boxFont = lf.getComboBoxFont (box);
        const juce::Rectangle<float> label (1.0f, 1.0f, (float)(box.getWidth() + 3 - box.getHeight()),
                                            (float)(box.getHeight() - 2));
        checkLine (problems, "language box text", boxFont, box.getText(), label.reduced (5.0f, 1.0f),
                   juce::Justification::centredLeft, 0.7f);

        if (shot.screen == Screen::language)
        {
            const int itemHeight = box.getHeight() - 2; // the box's text height
            int idealWidth = 0;
            for (const auto& item : listItems (box))
            {
                int iw = 0, ih = 0;
                lf.getIdealPopupMenuItemSize (item.text, false, itemHeight, iw, ih);
                idealWidth = juce::jmax (idealWidth, iw);
            }
            const int border = lf.getPopupMenuBorderSize();
            const int itemWidth = juce::jmax (box.getWidth(), idealWidth + 2 * border) - 2 * border;
            const int leftBorder = (itemHeight * 5) / 4;

            for (const auto& item : listItems (box))
            {
                const auto previous = juce::Font::getFallbackFontName();
                for (unsigned i = 0; i < (unsigned)kLocaleCount; ++i)
                    if (item.text.equalsIgnoreCase (texts().getLang (i)))
                    {
                        setFallbackFontName (texts().getFont (i));
                        break;
                    }

                auto font = lf.getPopupMenuFont();
                if (font.getHeight() > (float)itemHeight / 1.3f)
                    font.setHeight ((float)itemHeight / 1.3f);
                checkLine (problems, "list item", font, item.text,
                           { (float)leftBorder, 0.0f, (float)(itemWidth - leftBorder - 4), (float)itemHeight },
                           juce::Justification::centredLeft, 0.7f);
                setFallbackFontName (previous);
            }
        }
    }

    // The progress bar's percentage, in the default face.
    if (screen.progressBar->isVisible())
    {
        const juce::String percent = juce::String (juce::roundToInt (state.progress * 100.0)) + "%";
        const juce::Font font ((float)screen.progressBar->getHeight() * 0.8f);
        checkLine (problems, "progress text", font, percent, screen.progressBar->getLocalBounds().toFloat(),
                   juce::Justification::centred, 1.0f);
    }

    const auto prefix = localeTag (texts().m_locale) + " " + shotName (shot) + ": ";
    for (auto& p : problems)
        p = (prefix + juce::String::fromUTF8 (p.c_str())).toStdString();
    return problems;
}

std::vector<std::string> noteScreen (MainComponent& screen, const Shot& shot)
{
    std::vector<std::string> notes;
    const auto fontName = texts().getFont();

    // The screen lays its blocks out in one arrangement; re-lay each block alone to see how far
    // it was squeezed.
    const auto w = (float)screen.getWidth(), h = (float)screen.getHeight();
    float y = 20.0f;
    for (const auto& b : blocksOf (shot.screen, screen.shownView().deviceVersion, screen.shownView().updateVersion))
    {
        const juce::Font font (fontName, textHeight, b.bold ? juce::Font::bold : juce::Font::plain);
        juce::GlyphArrangement layout;
        const float width = w - 20.0f - b.x;
        layout.addFittedText (font, b.text, b.x, y, width, h - y, juce::Justification::topLeft,
                              (int)((h - y) / textHeight), 0.7f);
        if (const auto scale = narrowestScale (layout, font); scale < squeezeNote)
            notes.push_back ((localeTag (texts().m_locale) + " " + shotName (shot) + ": message " + quoted (b.text)
                              + " squeezed to " + juce::String (juce::roundToInt (scale * 100.0f)) + " % of its width")
                                 .toStdString());
        if (layout.getNumGlyphs() > 0)
            y = layout.getGlyph (layout.getNumGlyphs() - 1).getBounds().getBottom();
    }

    for (auto* button : { screen.actionButton, screen.quitButton })
    {
        if (! button->isVisible())
            continue;
        const juce::Font font (fontName, juce::jmin (0.8f * (float)button->getHeight(), 13.0f), juce::Font::bold);
        const auto area = button->getLocalBounds().toFloat().reduced (4.0f);
        auto layout = fitted (font, button->getButtonText(), area, juce::Justification::centred, 1, 0.7f);
        if (const auto scale = narrowestScale (layout, font); scale < squeezeNote)
            notes.push_back ((localeTag (texts().m_locale) + " " + shotName (shot) + ": button "
                              + quoted (button->getButtonText()) + " squeezed to "
                              + juce::String (juce::roundToInt (scale * 100.0f)) + " % of its width")
                                 .toStdString());
    }

    return notes;
}

//==============================================================================
bool writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::Image contactSheet (const std::vector<std::vector<juce::Image>>& rows, const juce::StringArray& rowLabels,
                          const juce::StringArray& columnLabels, float scale)
{
    constexpr int gap = 6, labelWidth = 120, labelHeight = 20;
    std::vector<int> columnWidths;
    std::vector<int> rowHeights;

    for (const auto& row : rows)
    {
        int rowHeight = 0;
        for (size_t c = 0; c < row.size(); ++c)
        {
            if (columnWidths.size() <= c)
                columnWidths.push_back (0);
            columnWidths[c] = juce::jmax (columnWidths[c], juce::roundToInt ((float)row[c].getWidth() * scale));
            rowHeight = juce::jmax (rowHeight, juce::roundToInt ((float)row[c].getHeight() * scale));
        }
        rowHeights.push_back (rowHeight);
    }

    int width = labelWidth + gap;
    for (auto cw : columnWidths)
        width += cw + gap;
    int height = labelHeight + gap;
    for (auto rh : rowHeights)
        height += rh + gap;

    juce::Image sheet (juce::Image::RGB, width, height, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xFF5A5F66));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f, juce::Font::bold));

    int x = labelWidth + gap;
    for (size_t c = 0; c < columnWidths.size(); ++c)
    {
        g.drawText (columnLabels[(int)c], x, 0, columnWidths[c], labelHeight + gap, juce::Justification::centred);
        x += columnWidths[c] + gap;
    }

    int y = labelHeight + gap;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        g.drawText (rowLabels[(int)r], 0, y, labelWidth, juce::jmin (rowHeights[r], 84),
                    juce::Justification::centredRight);

        x = labelWidth + gap;
        for (size_t c = 0; c < rows[r].size(); ++c)
        {
            const auto& image = rows[r][c];
            g.drawImage (image, x, y, juce::roundToInt ((float)image.getWidth() * scale),
                         juce::roundToInt ((float)image.getHeight() * scale), 0, 0, image.getWidth(),
                         image.getHeight());
            x += columnWidths[c] + gap;
        }
        y += rowHeights[r] + gap;
    }

    return sheet;
}

} // namespace zeq::gallery
