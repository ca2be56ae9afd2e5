// The real window on a display (Xvfb, see CMakeLists.txt) as assistive technology and a keyboard
// user meet it: the accessibility tree of every screen in English and Japanese (roles, titles,
// the screen's text, the language box's value, the progress value), the default button focused
// when a screen appears, Tab between the buttons, and the focus ring drawn only once a key was
// used.
#include "AlineButton.h"
#include "Main.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "ScreenGallery.h"
#include "SessionHarness.h"
#include "SimulatedHidHost.h"
#include "TxtLoader.h"
#include "hid/HidHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace zeq::gallery;
using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;
using Role = juce::AccessibilityRole;

/** text without its whitespace (a wrapped line's break drops the blank it replaces). */
juce::String collapsed (const juce::String& text)
{
    return text.removeCharacters (" \n\t\r");
}

/** What the screen draws, glyph by glyph, without whitespace. */
juce::String drawnText (MainComponent& screen)
{
    juce::String drawn;
    for (int i = 0; i < screen.textLayout.getNumGlyphs(); ++i)
        drawn += juce::String::charToString (screen.textLayout.getGlyph (i).getCharacter());
    return collapsed (drawn);
}

int localeOf (const char* tag)
{
    for (int i = 0; i < kLocaleCount; ++i)
        if (localeTag (i) == tag)
            return i;
    return -1;
}

/** Share of the area's pixels in the focus ring's colour (give or take antialiasing). */
double ringShare (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto ring = zeq::AlineButton::focusRingColour;
    int hits = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            hits += std::abs (p.getRed() - ring.getRed()) < 40 && std::abs (p.getGreen() - ring.getGreen()) < 40
                    && std::abs (p.getBlue() - ring.getBlue()) < 40;
        }
    return static_cast<double> (hits) / area.getWidth() / area.getHeight();
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No device and no native USB access: an empty simulated host; a valid update file of the
        // test's own (the screens are drawn from the views the gallery gives them).
        zeq::platform::installHidHost (std::make_shared<zeq::emulator::SimulatedHidHost>());
        ASSERT_TRUE (updateFile.written());
        window = std::make_unique<MainWindow> (updateFile.path());
        screen = window->mainComponent;
        ASSERT_TRUE (pumpUntil ([this] { return window->getPeer() != nullptr && window->isShowing(); }));
    }

    void TearDown() override
    {
        window.reset();
        pumpPending();
        zeq::platform::installHidHost (nullptr);
    }

    /** A key as the window's peer gets it from the system: down, then the press. */
    void typeKey (int code, juce::ModifierKeys modifiers = {})
    {
        auto* peer = window->getPeer();
        peer->handleKeyUpOrDown (true);
        peer->handleKeyPress (juce::KeyPress (code, modifiers, 0));
        pumpPending();
    }

    const zeq::sessiontest::SampleUpdateFile updateFile;
    std::unique_ptr<MainWindow> window;
    MainComponent* screen = nullptr;
};

using AccessibilityTree = WindowTest;
using KeyboardFocus = WindowTest;

TEST_F (AccessibilityTree, EveryScreenInEnglishAndJapaneseSaysWhatTheScreenShows)
{
    auto* texts = TxtLoader::getInstance();
    for (const auto* tag : { "en", "ja" })
    {
        texts->setLocale (static_cast<unsigned> (localeOf (tag)));
        for (const auto& shot : allShots())
        {
            if (shot.listOpen)
                continue;
            const ScreenState state;
            showScreen (*screen, shot, state);
            settleProgressBar (*screen);
            const auto& layout = zeq::layoutOf (shot.screen);
            const auto where = juce::String (tag) + "-" + layout.name;

            auto* windowHandler = window->getAccessibilityHandler();
            ASSERT_NE (windowHandler, nullptr) << where;
            EXPECT_EQ (windowHandler->getRole(), Role::window) << where;
            EXPECT_EQ (windowHandler->getTitle(), texts->getString (zeq::TextId::windowTitle)) << where;

            // The screen: a group whose description is the text it draws, titled by its first block.
            auto* group = screen->getAccessibilityHandler();
            ASSERT_NE (group, nullptr) << where;
            EXPECT_EQ (group->getRole(), Role::group) << where;
            EXPECT_EQ (collapsed (group->getDescription()), drawnText (*screen)) << where;
            EXPECT_TRUE (group->getDescription().isNotEmpty()) << where;
            const auto windowChildren = windowHandler->getChildren();
            EXPECT_NE (std::find (windowChildren.begin(), windowChildren.end(), group), windowChildren.end()) << where;

            // Its controls: the buttons by their captions, the language box with its value, the
            // progress bar with its value, the text blocks (their titles, an empty line between two,
            // are the screen's text) and the warning icon where it shows, and nothing hidden.
            juce::StringArray buttons, expectedButtons;
            for (const auto& button : { layout.right, layout.left })
                if (button)
                    expectedButtons.add (texts->getString (button->caption));
            int boxes = 0, bars = 0, icons = 0;
            juce::StringArray blockTexts;
            for (auto* child : group->getChildren())
            {
                switch (child->getRole())
                {
                    case Role::staticText:
                        blockTexts.add (child->getTitle());
                        EXPECT_FALSE (child->getComponent().getWantsKeyboardFocus()) << where;
                        break;
                    case Role::image:
                        ++icons;
                        EXPECT_EQ (child->getComponent().getBounds(), juce::Rectangle<int> (20, 15, 64, 64)) << where;
                        break;
                    case Role::button: buttons.add (child->getTitle()); break;
                    case Role::comboBox:
                        ++boxes;
                        EXPECT_EQ (child->getTitle(), texts->getLang (static_cast<unsigned> (localeOf (tag)))) << where;
                        EXPECT_EQ (child->getDescription(), texts->getString (zeq::TextId::languageHeading)) << where;
                        ASSERT_NE (child->getValueInterface(), nullptr) << where;
                        EXPECT_EQ (child->getValueInterface()->getCurrentValueAsString(),
                                   texts->getLang (static_cast<unsigned> (localeOf (tag))))
                            << where;
                        break;
                    case Role::progressBar:
                        ++bars;
                        ASSERT_NE (child->getValueInterface(), nullptr) << where;
                        EXPECT_NEAR (child->getValueInterface()->getCurrentValue(), state.progress, 1e-9) << where;
                        break;
                    default: ADD_FAILURE() << where << ": a child of role " << static_cast<int> (child->getRole());
                }
            }
            buttons.sort (false);
            expectedButtons.sort (false);
            EXPECT_EQ (buttons, expectedButtons) << where << ": " << buttons.joinIntoString (", ").toStdString();
            EXPECT_EQ (boxes, layout.row == zeq::RowControl::languageBox ? 1 : 0) << where;
            EXPECT_EQ (bars, layout.row == zeq::RowControl::progressBar ? 1 : 0) << where;
            EXPECT_EQ (icons, layout.icon == zeq::Icon::warning ? 1 : 0) << where;
            EXPECT_EQ (blockTexts.size(), static_cast<int> (layout.blocks.size())) << where;
            EXPECT_EQ (blockTexts.joinIntoString ("\n\n"), group->getDescription()) << where;
            EXPECT_EQ (group->getTitle(), blockTexts[0]) << where;
        }
    }
    texts->setLocale (0);
}

TEST_F (KeyboardFocus, TheDefaultButtonHasTheFocusTabMovesItAndTheRingShowsOnlyAfterAKey)
{
    TxtLoader::getInstance()->setLocale (0);
    const auto rightPlace = screen->actionButton->getBounds();
    const auto leftPlace = screen->quitButton->getBounds();

    // The window appears with OK, the right-hand button, focused.
    ASSERT_TRUE (pumpUntil ([this] { return screen->actionButton->hasKeyboardFocus (false); }, 5000))
        << "OK did not take the focus";
    // Nobody typed yet: no ring, exactly the picture without a focus.
    auto shot = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (ringShare (shot, rightPlace), 0.0);

    // A new screen: its default button (Start, at the right) takes the focus.
    showScreen (*screen, Shot { zeq::Screen::ready });
    EXPECT_TRUE (screen->actionButton->hasKeyboardFocus (false));

    // Tab and Shift+Tab: to the other button and back; the ring follows, from the first key on.
    typeKey (juce::KeyPress::tabKey);
    EXPECT_TRUE (screen->quitButton->hasKeyboardFocus (false));
    shot = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
    EXPECT_GT (ringShare (shot, leftPlace), 0.05);
    EXPECT_EQ (ringShare (shot, rightPlace), 0.0);
    typeKey (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (screen->actionButton->hasKeyboardFocus (false));
    shot = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
    EXPECT_GT (ringShare (shot, rightPlace), 0.05);
    EXPECT_EQ (ringShare (shot, leftPlace), 0.0);

    // A screen with one button: it has the focus, and Tab keeps it there.
    showScreen (*screen, Shot { zeq::Screen::notConnected });
    EXPECT_TRUE (screen->quitButton->hasKeyboardFocus (false));
    typeKey (juce::KeyPress::tabKey);
    EXPECT_TRUE (screen->quitButton->hasKeyboardFocus (false));

    // A window the system focuses while no control of it has the focus (a window manager's
    // focus the toolkit did not see): the screen's default button takes it.
    showScreen (*screen, Shot { zeq::Screen::ready });
    juce::Component::unfocusAllComponents();
    EXPECT_TRUE (pumpUntil ([this] { return screen->actionButton->hasKeyboardFocus (false); }, 5000))
        << "no control took the focus back";

    // A mouse press hides the ring again.
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, screen,
                                  screen, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    screen->mouseDown (press);
    shot = screen->createComponentSnapshot (screen->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (ringShare (shot, rightPlace), 0.0);
}

} // namespace
