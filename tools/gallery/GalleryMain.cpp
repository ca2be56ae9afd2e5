// zeq_gallery OUTDIR: renders every screen of the updater in every language into PNG files.
//
// OUTDIR/<language>-<screen>.png (406 x 156; the language menu grows below the window),
// OUTDIR/contact-sheet.png (all of them, half size) and OUTDIR/report.txt (what the checks found).
// The real screen is drawn offscreen with no device (an empty simulated USB host); the open
// language list is the real popup menu and needs a display (an X server, e.g. xvfb-run).
// Exit status: 0 all pictures written and no check failed, 1 a check failed or a picture is
// missing, 2 bad usage.
#include "MainComponent.h"
#include "ScreenGallery.h"
#include "SimulatedHidHost.h"
#include "Table.h"
#include "TxtLoader.h"
#include "hid/HidHost.h"

#include <iostream>
#include <memory>

namespace
{
using namespace zeq::gallery;

int run (const juce::File& outDir)
{
    if (! outDir.createDirectory())
    {
        std::cerr << "zeq_gallery: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    // No real device may take part: the screen's device controller sees an empty USB host.
    zeq::platform::installHidHost (std::make_shared<zeq::emulator::SimulatedHidHost>());

    auto screen = std::make_unique<MainComponent>();
    auto* loader = TxtLoader::getInstance();

    std::vector<std::string> problems, notes;
    std::vector<std::vector<juce::Image>> sheetRows (allShots().size());
    juce::StringArray rowLabels, columnLabels;
    int written = 0, missing = 0;

    for (const auto& s : allShots())
        rowLabels.add (shotName (s));

    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        loader->setLocale ((unsigned)locale);
        const auto tag = localeTag (locale);
        columnLabels.add (tag);

        for (size_t row = 0; row < allShots().size(); ++row)
        {
            const auto& shot = allShots()[row];
            showScreen (*screen, shot);
            if (zeq::layoutOf (shot.screen).row == zeq::RowControl::progressBar)
                settleProgressBar (*screen);

            for (auto& p : checkScreen (*screen, shot))
                problems.push_back (p);
            for (auto& n : noteScreen (*screen, shot))
                notes.push_back (n);

            const auto image = shot.listOpen ? renderLanguageMenu (*screen) : renderScreen (*screen);
            const auto file = outDir.getChildFile (tag + "-" + shotName (shot) + ".png");

            if (writePng (image, file))
            {
                ++written;
                sheetRows[row].push_back (image);
            }
            else
            {
                ++missing;
                sheetRows[row].push_back (juce::Image (juce::Image::RGB, screenWidth, screenHeight, true));
                problems.push_back (
                    (file.getFileName() + ": not written" + (shot.listOpen ? " (the open list needs a display)" : ""))
                        .toStdString());
            }
        }
    }

    screen.reset();

    if (! writePng (contactSheet (sheetRows, rowLabels, columnLabels, 0.5f), outDir.getChildFile ("contact-sheet.png")))
        problems.push_back ("contact-sheet.png: not written");

    juce::String report;
    report << "Screen gallery: " << written << " pictures, " << missing << " missing.\n\n";
    report << "Problems (" << (int)problems.size() << "):\n";
    for (auto& p : problems)
        report << "  " << juce::String::fromUTF8 (p.c_str()) << "\n";
    report << "\nNotes (" << (int)notes.size() << "):\n";
    for (auto& n : notes)
        report << "  " << juce::String::fromUTF8 (n.c_str()) << "\n";
    outDir.getChildFile ("report.txt").replaceWithText (report);

    std::cout << report.toStdString();
    return problems.empty() ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: zeq_gallery OUTDIR\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI toolkit;
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    return run (outDir);
}
