// The screen by keyboard and what it tells assistive technology, without a display, for the views
// it is given: Escape per screen, the language keys through the language box's listener, Return
// and Space on a button (and the press guard for both, also when the ready screen shows another
// device), the announcement of each new screen with its text, and the screen's text as its
// accessible description. What needs a window (the focus itself, the accessibility tree) is in
// AccessibilityTest.cpp, under Xvfb.
#include "ScreenHarness.h"

#include "TxtLoader.h"

#include <thread>

namespace zeq::apptest
{
namespace
{
/** The screen, with every announcement recorded instead of posted. */
class AnnouncingComponent : public MainComponent
{
public:
    using MainComponent::MainComponent;
    std::vector<juce::String> announced;

protected:
    void announce (const juce::String& text) override { announced.push_back (text); }
};

/** Counts the clicks a button hands its listeners. */
struct ClickCounter : juce::Button::Listener
{
    explicit ClickCounter (juce::Button& b)
        : button (b)
    {
        button.addListener (this);
    }
    ~ClickCounter() override { button.removeListener (this); }
    void buttonClicked (juce::Button*) override { ++clicks; }

    juce::Button& button;
    int clicks = 0;
};

/** Counts the changes the language box tells its listeners. */
struct ChangeCounter : juce::ComboBox::Listener
{
    explicit ChangeCounter (juce::ComboBox& b)
        : box (b)
    {
        box.addListener (this);
    }
    ~ChangeCounter() override { box.removeListener (this); }
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }

    juce::ComboBox& box;
    int changes = 0;
};

juce::KeyPress key (int code)
{
    return juce::KeyPress (code);
}
} // namespace

class Keyboard : public ScreenTest
{
protected:
    /** Presses a key as the focused button hands it on (buttons pass on every key but their
        own), and handles the clicks it posted. */
    bool pressKey (int code)
    {
        const bool taken = component->keyPressed (key (code));
        pumpPending();
        return taken;
    }

    void TearDown() override
    {
        TxtLoader::getInstance()->setLocale (0);
        ScreenTest::TearDown();
    }
};

TEST_F (Keyboard, EscapePressesTheLeftHandButtonWhereTheScreenShowsOne)
{
    createComponent();

    const struct
    {
        const char* name;
        zeq::Screen screen;
        bool quits;
    } screens[] = {
        { "language (Cancel)", zeq::Screen::language, true },
        { "not connected (Close at the right, none at the left)", zeq::Screen::notConnected, false },
        { "complete (OK at the right only)", zeq::Screen::complete, false },
        { "ready (Close)", zeq::Screen::ready, true },
    };
    for (const auto& s : screens)
    {
        SCOPED_TRACE (s.name);
        component->showView (viewOf (s.screen));
        ClickCounter quit (*component->quitButton), action (*component->actionButton);
        EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
        EXPECT_EQ (quit.clicks, s.quits ? 1 : 0);
        EXPECT_EQ (action.clicks, 0);
        EXPECT_EQ (component->shownView(), viewOf (s.screen)) << "the screen changed";
    }
}

TEST_F (Keyboard, UpDownHomeAndEndChooseTheLanguageThroughTheBoxsListener)
{
    createComponent();
    auto& box = *component->languageBox;
    ChangeCounter changes (box);
    const int count = box.getNumItems();
    ASSERT_GE (count, 12);
    ASSERT_EQ (box.getSelectedItemIndex(), 0);
    const auto english = component->screenText;

    const struct
    {
        int keyCode;
        int index;   // the item chosen after the key
        int changes; // listener calls so far
    } steps[] = {
        { juce::KeyPress::upKey, 0, 0 }, // at the top already: nothing changes
        { juce::KeyPress::downKey, 1, 1 },         { juce::KeyPress::downKey, 2, 2 },
        { juce::KeyPress::upKey, 1, 3 },           { juce::KeyPress::endKey, count - 1, 4 },
        { juce::KeyPress::downKey, count - 1, 4 }, // at the end: nothing changes
        { juce::KeyPress::homeKey, 0, 5 },
    };
    for (const auto& s : steps)
    {
        EXPECT_TRUE (pressKey (s.keyCode)) << s.keyCode;
        EXPECT_EQ (box.getSelectedItemIndex(), s.index) << s.keyCode;
        EXPECT_EQ (changes.changes, s.changes) << s.keyCode;
        // The screen follows, in the chosen language.
        EXPECT_EQ (TxtLoader::getInstance()->m_locale + 1, box.getSelectedId()) << s.keyCode;
        EXPECT_EQ (component->screenText, TxtLoader::getInstance()->getString (zeq::TextId::languageHeading) + "\n\n"
                                              + TxtLoader::getInstance()->getString (zeq::TextId::languagePrompt))
            << s.keyCode;
        if (s.index != 0)
        {
            EXPECT_NE (component->screenText, english) << s.keyCode;
        }
    }

    // Other screens take no language keys.
    component->showView (viewOf (zeq::Screen::notConnected));
    EXPECT_FALSE (pressKey (juce::KeyPress::downKey));
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
}

TEST_F (Keyboard, ReturnAndSpacePressTheButtonExceptRightAfterItsRoleChanged)
{
    auto& screen = createComponent<CountingScreen>();
    auto& button = *screen.quitButton;

    for (const int code : { (int)juce::KeyPress::returnKey, (int)juce::KeyPress::spaceKey })
    {
        SCOPED_TRACE (code);
        const int before = screen.quitClicks;
        EXPECT_TRUE (button.keyPressed (key (code)));
        pumpPending();
        EXPECT_EQ (screen.quitClicks, before + 1);

        // The rest of a gesture aimed at the button's old role: taken, and dropped.
        int beforeChange = 0;
        const bool within = pressRightAfter (
            [&] {
                beforeChange = screen.quitClicks;
                button.changeRole();
            },
            [&] { EXPECT_TRUE (button.keyPressed (key (code))); });
        pumpPending();
        if (! within)
            GTEST_SKIP() << "this machine never pressed within the double-click interval after the change";
        EXPECT_EQ (screen.quitClicks, beforeChange);

        waitOutThePressGuard();
        EXPECT_TRUE (button.keyPressed (key (code)));
        pumpPending();
        EXPECT_EQ (screen.quitClicks, beforeChange + 1);
    }

    // Other keys are the screen's to handle.
    EXPECT_FALSE (button.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (button.keyPressed (key (juce::KeyPress::tabKey)));
}

// The ready screen showing another device (the session's view after the one shown went and the
// controller took another) is a new screen for Start: Return right after it is the rest of a press
// aimed at the versions shown before and updates nothing, one once the guard's interval has passed
// starts. A rebuild that shows the same device changes nothing for the press.
TEST_F (Keyboard, ANewDeviceShownArmsThePressGuard)
{
    auto& screen = createComponent<CountingScreen>();
    auto& start = *screen.actionButton;
    auto shown = viewOf (zeq::Screen::ready);
    auto other = shown;
    other.device = { 2, 130 };
    other.deviceVersion = 130;

    screen.showView (shown);
    ASSERT_TRUE (start.isVisible());
    waitOutThePressGuard(); // past the guard of the change from the language screen

    // A rebuild with the same device: the press goes through at once.
    screen.resized();
    EXPECT_TRUE (start.keyPressed (key (juce::KeyPress::returnKey)));
    pumpPending();
    EXPECT_EQ (screen.actionClicks, 1);

    int before = 0;
    const bool within = pressRightAfter (
        [&] {
            before = screen.actionClicks;
            std::swap (shown, other);
            screen.showView (shown);
        },
        [&] { EXPECT_TRUE (start.keyPressed (key (juce::KeyPress::returnKey))); });
    pumpPending();
    if (! within)
        GTEST_SKIP() << "this machine never pressed within the double-click interval after the change";
    EXPECT_EQ (screen.actionClicks, before) << "a press aimed at the versions shown before was taken";
    EXPECT_TRUE (shownText().contains (shown.deviceVersion == 130 ? "1.30" : "1.02")) << shownText();

    waitOutThePressGuard();
    EXPECT_TRUE (start.keyPressed (key (juce::KeyPress::returnKey)));
    pumpPending();
    EXPECT_EQ (screen.actionClicks, before + 1);
}

TEST_F (Keyboard, EachNewScreenIsAnnouncedOnceWithItsText)
{
    auto& c = createComponent<AnnouncingComponent>();
    const auto description = [&c] { return c.getDescription(); };

    // The first screen is announced by the window's appearance, not here; a language change
    // redraws it without an announcement (the box tells its new value).
    EXPECT_TRUE (c.announced.empty());
    EXPECT_EQ (description(), c.screenText);
    EXPECT_TRUE (pressKey (juce::KeyPress::downKey));
    EXPECT_TRUE (pressKey (juce::KeyPress::upKey));
    EXPECT_TRUE (c.announced.empty());

    std::vector<juce::String> expected;
    const auto expectAnnounced = [&] (const char* what) {
        expected.push_back (c.screenText);
        EXPECT_EQ (c.announced, expected) << what;
        EXPECT_EQ (description(), c.screenText) << what;
    };

    c.showView (viewOf (zeq::Screen::notConnected));
    EXPECT_TRUE (c.screenText.contains ("is not connected")) << c.screenText;
    expectAnnounced ("not connected");

    auto ready = viewOf (zeq::Screen::ready);
    c.showView (ready);
    EXPECT_TRUE (c.screenText.contains ("Current Version: Ver. 1.02\nUpdate Version: Ver. 1.23")) << c.screenText;
    expectAnnounced ("ready");

    // The same screen for another device: its versions are heard.
    ready.device = { 2, 305 };
    ready.deviceVersion = 305;
    c.showView (ready);
    EXPECT_TRUE (c.screenText.contains ("3.05")) << c.screenText;
    expectAnnounced ("ready, another device");

    // A rebuild of the same screen (a resize) says nothing again; nor does new progress alone.
    c.setSize (406, 156);
    c.resized();
    EXPECT_EQ (c.announced.size(), expected.size());

    auto updating = viewOf (zeq::Screen::updating);
    c.showView (updating);
    expectAnnounced ("updating");
    updating.progress = 0.5;
    c.showView (updating);
    EXPECT_EQ (c.announced.size(), expected.size()) << "progress was announced";

    c.showView (viewOf (zeq::Screen::complete));
    expectAnnounced ("complete");
}

} // namespace zeq::apptest
