// The screen gallery: puts the real updater screen (MainComponent) into each of its states in each
// language, renders it offscreen, and checks what it would draw: a glyph for every character, no
// text cut short, no text running out of its place or under a control.
#pragma once

#include "screens/ScreenTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

class MainComponent;

namespace zeq::gallery
{

/** One picture of the gallery: a screen of the screens table, or a screen with the language box
    with its list open. */
struct Shot
{
    Screen screen;
    bool listOpen = false; ///< the language box's list open
};

/** Every shot in gallery order: each screen in the table's order, a screen with the language box
    followed by the same with its list open. */
const std::vector<Shot>& allShots();

/** The shot's name in file names: the screen's name, with "-menu" when the list is open
    ("language-menu"). */
juce::String shotName (const Shot& shot);

/** File-name tag of a locale index 0 to 11: its language code in lower case ("en", "zh-hans"). */
juce::String localeTag (int locale);

/** The state the gallery shows, chosen to look like a real run. */
struct ScreenState
{
    int deviceVersion = 102; ///< shown as 1.02 on the ready screen
    int updateVersion = 123; ///< shown as 1.23
    double progress = 0.42;  ///< the updating screen's bar
};

/** Width and height of the screen in the running window. */
constexpr int screenWidth = 406;
constexpr int screenHeight = 156;

/** Sets the screen's state for shot (the state its row of the screens table names: sequence,
    update file validity and the device controller's word on a device this user may not open; and
    versions and progress) and rebuilds it in the current language. The list stays closed (see
    renderLanguageMenu). Message thread. */
void showScreen (MainComponent& screen, const Shot& shot, const ScreenState& state = {});

/** Lets the progress bar take over the progress value: the bar copies it on its own 30 ms timer
    (its first turn takes the value at once), so this runs the message loop for limitMs. Message
    thread. */
void settleProgressBar (MainComponent& screen, int limitMs = 120);

/** The screen as drawn: screenWidth x screenHeight, opaque. Message thread. */
juce::Image renderScreen (MainComponent& screen);

/** The language screen with the list of the language box open, as the box opens it (the box's own
    look and item height, the current language ticked and highlighted): the real popup menu is
    shown on the desktop, drawn offscreen and closed again. The picture is the screen with the list
    at its place below the box; it grows downwards (and sideways if the list is wider), with
    transparent pixels outside the window and the list. Needs a display; an invalid image without
    one. Message thread. */
juce::Image renderLanguageMenu (MainComponent& screen);

/** What is wrong with the shot as the screen would draw it in the current language (after
    showScreen): characters without a glyph in the face that draws them (with the glyph-by-glyph
    fallback), messages, button captions, the box's text, list items and progress text that are
    cut short, and messages that leave their block's place or run under the language box, the
    progress bar or the buttons. Empty when all is well. Message thread. */
std::vector<std::string> checkScreen (MainComponent& screen, const Shot& shot, const ScreenState& state = {});

/** Remarks that are not faults: lines squeezed narrower than 85 % of their width to fit (the
    screen allows down to 70 %). Message thread. */
std::vector<std::string> noteScreen (MainComponent& screen, const Shot& shot);

/** The characters of text that a font would draw without a glyph: neither its own face nor the
    toolkit's fallback face (as it stands now) has them. Whitespace is skipped. Message thread. */
juce::String missingGlyphs (const juce::Font& font, const juce::String& text);

/** Writes image as a PNG file (replacing it). False on failure. */
bool writePng (const juce::Image& image, const juce::File& file);

/** A compact overview: a grid of pictures, each scaled by scale, the row labels on the left and
    the column labels on top. A row is as high as its highest picture, a column as wide as its
    widest. */
juce::Image contactSheet (const std::vector<std::vector<juce::Image>>& rows, const juce::StringArray& rowLabels,
                          const juce::StringArray& columnLabels, float scale);

} // namespace zeq::gallery
