// Draws the updater's looks into one PNG for a visual check: the two buttons (normal and held
// down), the progress bar at 50 % and the open language list. Usage: zeq_looks_picture out.png
// (also writes out-x3.png, enlarged three times without smoothing).
#include <juce_gui_basics/juce_gui_basics.h>

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "FallbackFont.h"
#include "TxtLoader.h"
#include "TypefaceLookAndFeel.h"

namespace
{
// Returns true only when the file opened and the encoder reported success. A
// juce::FileOutputStream on an existing file continues at its end, so the old picture has to be
// deleted first; otherwise the new PNG would land behind the old data.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

int run (const juce::File& file)
{
    zeq::TypefaceLookAndFeel typefaces;
    // The default look is held by pointer and not owned, so it has to be taken back before
    // typefaces goes out of scope at the end of run.
    juce::LookAndFeel::setDefaultLookAndFeel (&typefaces);
    TxtLoader::createInstance();
    auto* loader = TxtLoader::getInstance();
    // The locale is chosen before getFont and getLang are asked, so everything below is drawn from
    // the state that locale 0 gives the loader.
    loader->setLocale (0);
    zeq::setFallbackFontName (loader->getFont());

    const juce::Colour background (234, 234, 234);
    const int w = 406, itemH = 20, menuY = 76;
    // The height is 76 + 12 * 20 + 2 + 10 = 328 pixels: the menu's top, its twelve rows, one pixel
    // of border above and below them, and a margin.
    juce::Image image (juce::Image::ARGB, w, menuY + 12 * itemH + 2 + 10, true);
    juce::Graphics g (image);
    g.fillAll (background);

    {
        zeq::AlineButton quit ("Cancel"), action ("OK");
        for (auto* b : { &quit, &action })
        {
            b->setStyle (1);
            b->setFont (loader->getFont());
            b->setColour (juce::TextButton::buttonColourId, background);
            b->setColour (juce::TextButton::buttonOnColourId, background);
        }
        quit.setBounds (w - 230, 10, 100, 20);
        action.setBounds (w - 120, 10, 100, 20);
        // The held-down look comes from setting the state directly, so no mouse event or window is
        // needed.
        action.setState (juce::Button::buttonDown);

        for (auto* b : { &quit, &action })
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (b->getPosition());
            g.reduceClipRegion (b->getLocalBounds()); // as the toolkit clips a child's painting
            b->paintEntireComponent (g, false);
        }
    }

    {
        zeq::ProgressLookAndFeel look;
        // The bar keeps a reference to this variable, so it is declared before the bar and
        // outlives it. It holds 0.5 already at construction, when the bar takes its first
        // displayed value.
        double value = 0.5;
        juce::ProgressBar bar (value);
        bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (61, 61, 61));
        bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));
        bar.setLookAndFeel (&look);
        bar.setBounds (20, 44, w - 40, 20);
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin (bar.getPosition());
            g.reduceClipRegion (bar.getLocalBounds());
            bar.paintEntireComponent (g, false);
        }
        bar.setLookAndFeel (nullptr);
    }

    {
        zeq::LangLookAndFeel look;
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin ({ 20, menuY });
        g.reduceClipRegion (0, 0, w - 40, 12 * itemH + 2);
        look.drawPopupMenuBackground (g, w - 40, 12 * itemH + 2);
        // Row i starts at 1 + 20 * i inside the border, so the last one covers 221 to 240 of the
        // 242 pixels. One row each shows a special state: 0 is ticked, 2 highlighted and 5
        // disabled.
        for (int i = 0; i < 12; ++i)
        {
            juce::Graphics::ScopedSaveState item (g);
            g.setOrigin ({ 1, 1 + i * itemH });
            g.reduceClipRegion (0, 0, w - 42, itemH);
            look.drawPopupMenuItem (g, { 0, 0, w - 42, itemH }, false, i != 5, i == 2, i == 0, false,
                                    loader->getLang ((unsigned)i), {}, nullptr, nullptr);
        }
    }

    const auto big = image.rescaled (image.getWidth() * 3, image.getHeight() * 3, juce::Graphics::lowResamplingQuality);
    // The enlarged copy is tried only if the first file was written; for out.png it becomes
    // out-x3.png in the same folder.
    const auto ok = writePng (image, file)
                    && writePng (big, file.getSiblingFile (file.getFileNameWithoutExtension() + "-x3.png"));

    TxtLoader::releaseInstance();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return ok ? 0 : 1;
}
} // namespace

// The JUCE initialiser has to live around everything that uses components or fonts. A relative
// argument is resolved against the working directory, and the exit code is 1 if either picture
// could not be written.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? juce::String (argv[1])
                                                                                      : juce::String ("looks.png"));
    return run (file);
}
