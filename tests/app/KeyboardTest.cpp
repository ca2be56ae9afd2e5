// The screen by keyboard and what it tells assistive technology, without a display: Escape per
// screen, the language keys through the language box's listener, Return and Space on a button
// (and the press guard for both), the announcement of each new screen with its text, and the
// screen's text as its accessible description. What needs a window (the focus itself, the
// accessibility tree) is in AccessibilityTest.cpp, under Xvfb.
#include "ControllerHarness.h"

#include "TxtLoader.h"

#include <thread>

namespace zeq::apptest
{
namespace
{
const std::array<std::size_t, 7> smallLengths { 1, 0, 1024, 1025, 0, 0, 1 };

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
    explicit ClickCounter (juce::Button& b) : button (b) { button.addListener (this); }
    ~ClickCounter() override { button.removeListener (this); }
    void buttonClicked (juce::Button*) override { ++clicks; }

    juce::Button& button;
    int clicks = 0;
};

/** Counts the changes the language box tells its listeners. */
struct ChangeCounter : juce::ComboBox::Listener
{
    explicit ChangeCounter (juce::ComboBox& b) : box (b) { box.addListener (this); }
    ~ChangeCounter() override { box.removeListener (this); }
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }

    juce::ComboBox& box;
    int changes = 0;
};

juce::KeyPress key (int code) { return juce::KeyPress (code); }
} // namespace

class Keyboard : public ControllerTest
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
        ControllerTest::TearDown();
    }
};

TEST_F (Keyboard, EscapePressesTheLeftHandButtonWhereTheScreenShowsOne)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    createComponent();

    struct Expect
    {
        const char* screen;
        bool quits;
    };
    const auto escapeOn = [this] (const Expect& e) {
        ClickCounter quit (*component->quitButton), action (*component->actionButton);
        const int sequence = component->session().sequence.load();
        EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey)) << e.screen;
        EXPECT_EQ (quit.clicks, e.quits ? 1 : 0) << e.screen;
        EXPECT_EQ (action.clicks, 0) << e.screen;
        if (! e.quits)
        {
            EXPECT_EQ (component->session().sequence.load(), sequence) << e.screen;
        }
    };

    // An Escape that quits stops the component's transfer for good (the quit's click goes to no
    // application here), so each quitting screen gets a fresh component.
    escapeOn ({ "language (Cancel)", true });

    destroyComponent();
    createComponent();
    pressOk();
    ASSERT_EQ (component->session().sequence.load(), zeq::seqNotConnected);
    escapeOn ({ "not connected (Close at the right, none at the left)", false });
    plugDevice();
    ASSERT_TRUE (pumpUntil ([this] { return component->session().sequence.load() == zeq::seqReady; }));
    click (*component->actionButton);
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    ASSERT_EQ (component->session().sequence.load(), zeq::seqComplete);
    escapeOn ({ "complete (OK at the right only)", false });

    destroyComponent();
    createComponent();
    ASSERT_TRUE (deviceKnown());
    pressOk();
    ASSERT_EQ (component->session().sequence.load(), zeq::seqReady);
    escapeOn ({ "ready (Close)", true });
}

TEST_F (Keyboard, UpDownHomeAndEndChooseTheLanguageThroughTheBoxsListener)
{
    writeUpdate (sectionsOfLengths (smallLengths));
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
        { juce::KeyPress::upKey, 0, 0 },            // at the top already: nothing changes
        { juce::KeyPress::downKey, 1, 1 },
        { juce::KeyPress::downKey, 2, 2 },
        { juce::KeyPress::upKey, 1, 3 },
        { juce::KeyPress::endKey, count - 1, 4 },
        { juce::KeyPress::downKey, count - 1, 4 },  // at the end: nothing changes
        { juce::KeyPress::homeKey, 0, 5 },
    };
    for (const auto& s : steps)
    {
        EXPECT_TRUE (pressKey (s.keyCode)) << s.keyCode;
        EXPECT_EQ (box.getSelectedItemIndex(), s.index) << s.keyCode;
        EXPECT_EQ (changes.changes, s.changes) << s.keyCode;
        // The screen follows, in the chosen language.
        EXPECT_EQ (TxtLoader::getInstance()->m_locale + 1, box.getSelectedId()) << s.keyCode;
        EXPECT_EQ (component->screenText,
                   TxtLoader::getInstance()->getString (zeq::TextId::languageHeading) + "\n\n"
                       + TxtLoader::getInstance()->getString (zeq::TextId::languagePrompt)) << s.keyCode;
        if (s.index != 0)
        {
            EXPECT_NE (component->screenText, english) << s.keyCode;
        }
    }

    // Other screens take no language keys.
    pressOk();
    EXPECT_FALSE (pressKey (juce::KeyPress::downKey));
    EXPECT_EQ (box.getSelectedItemIndex(), 0);
}

TEST_F (Keyboard, ReturnAndSpacePressTheButtonExceptRightAfterItsRoleChanged)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    createComponent();
    auto& button = *component->quitButton;

    for (const int code : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::spaceKey })
    {
        ClickCounter clicks (button);
        EXPECT_TRUE (button.keyPressed (key (code)));
        pumpPending();
        EXPECT_EQ (clicks.clicks, 1) << code;

        // The rest of a gesture aimed at the button's old role: taken, and dropped.
        button.changeRole();
        EXPECT_TRUE (button.keyPressed (key (code)));
        pumpPending();
        EXPECT_EQ (clicks.clicks, 1) << code;

        std::this_thread::sleep_for (std::chrono::milliseconds (juce::MouseEvent::getDoubleClickTimeout() + 50));
        EXPECT_TRUE (button.keyPressed (key (code)));
        pumpPending();
        EXPECT_EQ (clicks.clicks, 2) << code;
    }

    // Other keys are the screen's to handle.
    EXPECT_FALSE (button.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (button.keyPressed (key (juce::KeyPress::tabKey)));
}

TEST_F (Keyboard, EachNewScreenIsAnnouncedOnceWithItsText)
{
    writeUpdate (sectionsOfLengths (smallLengths));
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

    pressOk();
    ASSERT_EQ (c.session().sequence.load(), zeq::seqNotConnected);
    EXPECT_TRUE (c.screenText.contains ("is not connected")) << c.screenText;
    expectAnnounced ("not connected");

    auto device = plugDevice ({}, 0x0102);
    ASSERT_TRUE (pumpUntil ([&c] { return c.session().sequence.load() == zeq::seqReady; }));
    pumpPending();
    EXPECT_TRUE (c.screenText.contains ("Current Version: Ver. 1.02\nUpdate Version: Ver. 1.23")) << c.screenText;
    expectAnnounced ("ready");

    // The same screen for another device: its versions are heard.
    auto other = plugDevice ({}, 0x0305);
    host->unplug (host->deviceOf (device));
    ASSERT_TRUE (pumpUntil ([&c] { return c.screenText.contains ("3.05"); }));
    pumpPending();
    expectAnnounced ("ready, another device");

    // A rebuild of the same screen (a resize) says nothing again.
    c.setSize (406, 156);
    c.resized();
    EXPECT_EQ (c.announced.size(), expected.size());

    click (*c.actionButton);
    EXPECT_EQ (c.session().sequence.load(), zeq::seqUpdating);
    expectAnnounced ("updating");
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    ASSERT_EQ (c.session().sequence.load(), zeq::seqComplete);
    expectAnnounced ("complete");
}

} // namespace zeq::apptest
