// The updater's one screen: it draws what its update session shows and hands the user's presses
// to it.
#pragma once

#include "FocusKeeper.h"
#include "UpdateSession.h"
#include "screens/ScreenTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace zeq
{
class AlineButton;
class LangLookAndFeel;
class ScreenElements;
class ProgressLookAndFeel;
class TypefaceLookAndFeel;
} // namespace zeq

/** The screen's background colour, also the colour of both buttons. */
extern const juce::Colour BackgroundColour;

/** The updater screen.

    Holds the controls (the language box, the progress bar, the two buttons), lays them out and
    paints the screen for the view its update session shows (zeq::UpdateSession: the sequence and
    its rules, the device controller and the transfer worker live there). A press on a button goes
    to the session (OK on the language screen: proceed; Start: start; every quit button: quit).

    Keyboard: when a screen appears its default (right-hand) button takes the keyboard focus; Tab
    and Shift+Tab move it between the visible buttons, Return and Space press the focused one (see
    AlineButton), Escape presses the left-hand button where the screen shows one, and on the
    language screen Up, Down, Home and End choose the language as the menu does. The buttons'
    focus ring shows once a key has been used and hides again at a mouse press.

    Press guard: a screen with other buttons, and the ready screen when the device it shows
    changes (another device, other versions), is a new screen for the buttons (changeRole), so a
    press aimed at the screen before is not taken for one on this screen.

    Accessibility: the component's description is the screen's text (screenText), its title the
    first text block (the heading where the screen has one), each text block and the warning icon
    are elements of their own (ScreenElements), the buttons are titled by their captions, the
    language box by its language and described by the language heading; each change of screen (or
    of the screen's text in the same language) is announced with the new text.

    Threads: everything here runs on the message thread. The session's other threads reach the
    screen only by asking for a turn (sessionNeedsTurn, which triggers the asynchronous update);
    handleAsyncUpdate gives the session its turn, and the view it publishes is drawn here. */
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener,
                      private zeq::UpdateSession::Listener
{
public:
    /** Makes the screen's session: from the checked update file, its path and the screen. */
    using SessionMaker = std::function<std::unique_ptr<zeq::UpdateSession> (zeq::UpdateFileCheck, std::string,
                                                                            zeq::UpdateSession::Listener&)>;

    /** The screen for the update file beside the executable (ZEQ470UP.upd). */
    MainComponent();

    /** The screen for the update file at updateFilePath: builds the controls, checks the file
        (an unusable one is explained on standard error, once), opens a session for it (made by
        makeSession, a plain UpdateSession when empty) and sizes itself to 400 x 150 (which builds
        the language screen). */
    explicit MainComponent (std::string updateFilePath, SessionMaker makeSession = {});

    /** Ends the session's worker first (whatever it waits for), deletes the controls before their
        looks, closes the session (no device callback after it) and releases the loaders. */
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void handleAsyncUpdate() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    /** Tab, Shift+Tab, Escape and the language keys (see the class comment); keys bubble here
        from the focused button. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** A key went down: from now on the focused button shows its focus ring. Takes no key. */
    bool keyStateChanged (bool isKeyDown) override;
    /** A mouse press here or on a control: the focus ring hides again. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Ends the session's worker (waiting without a limit), then asks the application to quit. */
    void quitSequence();

    /** Rebuilds texts, fonts, visibility and places of every control for the view shown. Also
        while the session's sequenceLock is held. */
    void updateCtrl();

    /** Draws view instead of the session's: what the screen gallery and the screen's tests show.
        The session's next change is drawn again as usual. */
    void showView (const zeq::SessionView& view);

    /** The view the screen draws. */
    const zeq::SessionView& shownView() const { return drawn; }

    /** The screen's session. Valid for the screen's life. */
    zeq::UpdateSession& session() { return *updateSession; }

    //==============================================================================
    // The controls and what they show, for the screen's tests and the screen gallery.

    juce::GlyphArrangement textLayout; ///< the laid-out texts of the current screen
    /** The current screen's text as updateCtrl composed it (its blocks, an empty line between
        two), in the current language with the versions filled in; also the component's
        accessible description. */
    juce::String screenText;
    zeq::LangLookAndFeel* langLookAndFeel = nullptr;         ///< owned; look of the language box's list
    juce::ComboBox* languageBox = nullptr;                   ///< owned; the language choice, named "langs"
    zeq::ProgressLookAndFeel* progressLookAndFeel = nullptr; ///< owned
    double progressValue = 0.0;                              ///< shown by the bar: the session's progress
    juce::ProgressBar* progressBar = nullptr;                ///< owned; bound to progressValue
    zeq::AlineButton* actionButton = nullptr;                ///< owned; OK / Start, always at the right
    zeq::AlineButton* quitButton = nullptr;                  ///< owned; Cancel / Close / OK, always quits

protected:
    /** Tells assistive technology the text of a screen that has just appeared (the toolkit's
        postAnnouncement at high priority where it serves the tree, the accessibility bridge's
        notification where that does: zeq::platform::AccessibilityBridge::announce). A test
        overrides it to record the announcements. */
    virtual void announce (const juce::String& text);

private:
    void sessionNeedsTurn() override;
    void sessionViewChanged (const zeq::SessionView& view) override;

    /** Prints to stderr, once per device and reason, that a matching device may not be opened by
        this user, or is in use by another program, and what fixes it (the not-connected screen
        says the same). */
    void tellDeniedDevice();

    /** Puts each button the shown screen has at its place (the right-hand or left-hand one). */
    void layOutButtons();

    /** The shown screen's button at the right-hand (atRight) or left-hand place; null when the
        screen has none there. */
    zeq::AlineButton* buttonAt (bool atRight) const;

    /** Changes the language box's choice by a key (Up, Down, Home, End) through the box's
        listener, as a choice in its menu does; false for any other key. */
    bool stepLanguage (const juce::KeyPress& key);

    /** Shows or hides the buttons' focus ring. */
    void showFocusRings (bool shown);

    /** The group role for the screen (the toolkit's default role is unspecified). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::unique_ptr<zeq::UpdateSession> updateSession;
    zeq::SessionView drawn; ///< the view the screen shows
    /** The screen updateCtrl built last (a row of zeq::screenTable()); null before the first. */
    const zeq::ScreenLayout* shownLayout = nullptr;
    /** The device the ready screen showed when updateCtrl built it last (id 0 elsewhere). */
    HidCtrl::DeviceState shownDevice;
    int announcedLocale = -1; ///< the language of screenText when it was last composed

    /** The text blocks and the icon as accessibility elements; made before the first screen. */
    std::unique_ptr<zeq::ScreenElements> screenElements;

    /** Gives the shown screen's default button the focus the window manager's focus left unset. */
    std::unique_ptr<zeq::FocusKeeper> focusKeeper;

    /** The default look while this component lives: resolves font names to installed faces. */
    std::unique_ptr<zeq::TypefaceLookAndFeel> typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
