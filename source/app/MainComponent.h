// The updater's one screen and the controller behind it.
#pragma once

#include "HidCtrl.h"
#include "HidHandler.h"
#include "ReplyChannel.h"
#include "UpdateFile.h"
#include "controller/SequenceRules.h"
#include "screens/ScreenTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zeq
{
class AlineButton;
class LangLookAndFeel;
class ScreenElements;
class ProgressLookAndFeel;
class TypefaceLookAndFeel;
}

/** The screen's background colour, also the colour of both buttons. */
extern const juce::Colour BackgroundColour;

/** The updater screen and controller.

    Holds the sequence (which screen shows), the controls, the results of the update file
    validation, the device controller and the transfer worker (this object is also the worker
    thread, named "MainComponent"; its run() is the firmware transfer).

    Keyboard: when a screen appears its default (right-hand) button takes the keyboard focus; Tab
    and Shift+Tab move it between the visible buttons, Return and Space press the focused one (see
    AlineButton), Escape presses the left-hand button where the screen shows one, and on the
    language screen Up, Down, Home and End choose the language as the menu does. The buttons'
    focus ring shows once a key has been used and hides again at a mouse press.

    Accessibility: the component's description is the screen's text (screenText), its title the
    first text block (the heading where the screen has one), each text block
    and the warning icon are elements of their own (ScreenElements), the buttons are titled by
    their captions, the language box by its language and described by the language
    heading; each change of screen
    (or of the screen's text in the same language) is announced with the new text.

    Threads: construction, destruction, the button and combo box handlers, the key and mouse
    handlers, handleAsyncUpdate, updateSequence, quitSequence, updateCtrl, paint, resized and
    inputCallBack run on the GUI (message) thread; matchingCallBack and removalCallBack on the device watcher's thread; run()
    on the worker. Other threads never touch a control: they post the wanted sequence into
    pendingSequence under sequenceLock and trigger the asynchronous update, which applies it here.
*/
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    /** Builds the controls, validates the update file beside the executable, starts the device
        controller and sizes itself to 400 x 150 (which builds the language screen). */
    MainComponent();

    /** Ends the worker first (whatever it waits for), then deletes the controls before their
        looks, finalises the device controller (no device callback after it) and releases the
        loaders. */
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void handleAsyncUpdate() override;
    void run() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    /** Tab, Shift+Tab, Escape and the language keys (see the class comment); keys bubble here
        from the focused button. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** A key went down: from now on the focused button shows its focus ring. Takes no key. */
    bool keyStateChanged (bool isKeyDown) override;
    /** A mouse press here or on a control: the focus ring hides again. */
    void mouseDown (const juce::MouseEvent& e) override;

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;

    /** The guarded sequence setter: nothing in seqComplete or seqError, nor after the language
        screen while the update file is invalid; otherwise sets the sequence and rebuilds the
        screen. GUI thread. */
    void updateSequence (int newSequence);

    /** Wakes and ends the worker (waiting without a limit), then asks the application to quit.
        GUI thread. */
    void quitSequence();

    /** Rebuilds texts, fonts, visibility and places of every control for the current screen.
        GUI thread only, also while sequenceLock is held. */
    void updateCtrl();

    /** Validates the update file fileName in the executable's folder: every section must begin
        with the 8 bytes at tag and carry a matching CRC. Fills the section table of this object and
        *version (when not null; -1 when there is no file header), and keeps the checked bytes in
        updFileBytes. In a build that trusts keys (signature/TrustedKeys.h) the file must also carry
        a signature from one of them (UpdateFileCheck.h); without it the result is 0 and the reason
        goes to standard error. Returns the file length minus 302, or 0 when the file is missing or
        invalid. GUI thread. */
    int checkUPD (const juce::String& fileName, const unsigned char* tag, int* version);

    /** CRC-16/XMODEM, bit by bit (see zeq::calcCRC). */
    static unsigned short calcCRC (const unsigned char* data, long length);

    /** Value of one hexadecimal digit; 0 for any other byte. */
    static unsigned char ConvertAsciiToHex (unsigned char c);

    //==============================================================================
    // The state, public so that tests and the screen gallery can read it.

    juce::GlyphArrangement textLayout;          ///< the laid-out texts of the current screen
    /** The current screen's text as updateCtrl composed it (its blocks, an empty line between
        two), in the current language with the versions filled in; also the component's
        accessible description. GUI thread. */
    juce::String screenText;
    zeq::LangLookAndFeel* langLookAndFeel = nullptr; ///< owned; look of the language box's list
    juce::ComboBox* languageBox = nullptr;      ///< owned; the language choice, named "langs"
    zeq::ProgressLookAndFeel* progressLookAndFeel = nullptr; ///< owned
    double progressValue = 0.0;                 ///< shown by the bar; GUI thread only (see workerProgress)
    juce::ProgressBar* progressBar = nullptr;   ///< owned; bound to progressValue

    /** The progress the worker reports, 0.0 to 1.0: written by the worker, which then triggers the
        asynchronous update, and copied into progressValue by handleAsyncUpdate on the GUI thread.
        The bar reads its bound double on the GUI thread without a lock, so the worker never
        writes that double itself. */
    std::atomic<double> workerProgress { 0.0 };
    zeq::AlineButton* actionButton = nullptr;        ///< owned; OK / Start, always at the right
    zeq::AlineButton* quitButton = nullptr;          ///< owned; Cancel / Close / OK, always quits
    juce::CriticalSection sequenceLock;         ///< guards pendingSequence and its trigger

    int updVersion = -1;               ///< overall update version (123 shows as 1.23); -1 when none
    zeq::SectionTable sectionTable;    ///< sectionVersion, sectionLength, sectionCrc, sectionFlag
    int updFileValid = 0;              ///< 1 when the update file passed validation
    int updTotalLength = 0;            ///< total section data length; 0 when invalid
    /** The bytes of the update file that passed validation, kept for the transfer: what is sent
        comes from here, never from the file read again. Empty while the file is invalid. Written
        by the constructor, read by the worker. */
    std::vector<std::uint8_t> updFileBytes;

    /** The device's firmware version (102 stands for 1.02); -1 when no device is known. Written
        by the watcher and the GUI thread, read by the GUI thread. */
    std::atomic<int> currentVersion { -1 };

    /** The current sequence (zeq::Sequence). Written on the GUI thread only; read by the device
        callbacks too. */
    std::atomic<int> sequence { zeq::seqLanguage };

    /** A sequence requested by another thread and not yet applied; -1 for none. Under sequenceLock. */
    int pendingSequence = -1;

    HidCtrl* hidCtrl = nullptr;                 ///< owned; the device controller

    /** The transfer's exchanges with the device: its replyBuffer (the device's last reply, code
        in byte 0, progress in byte 1) and replyEvent, and the stop that ends them. Input reports
        reach it on the GUI thread, device events on the watcher thread, the worker exchanges
        through it; a quit stops it, after which no packet goes out. */
    zeq::link::ReplyChannel replyChannel;
    double deviceProgress = 0.0;                ///< the device's percentage; the worker's alone

protected:
    /** Starts the transfer worker; false when it cannot be started. GUI thread. A test overrides
        it to stand in for a worker (or for a system that refuses one). */
    virtual bool startWorker();

    /** Called on the watcher thread by a device callback right before it takes sequenceLock to
        decide on its request. Does nothing; a test overrides it to know that the callback now
        waits for the lock it holds. */
    virtual void deviceEventTakesLock() {}

    /** Tells assistive technology the text of a screen that has just appeared (the toolkit's
        postAnnouncement at high priority where it serves the tree, the accessibility bridge's
        notification where that does: zeq::platform::AccessibilityBridge::announce). GUI thread. A
        test overrides it to record the announcements. */
    virtual void announce (const juce::String& text);

private:
    class WorkerLink;

    /** What a device callback asks for: outside seqUpdating the sequence (ready or not
        connected), in seqUpdating an empty reply that ends the worker's wait. The sequence is
        read and the request made under sequenceLock. Watcher thread. */
    void reportDeviceEvent (int wantedSequence);

    /** Prints to stderr, once per device and reason, that a matching device may not be opened by
        this user, or is in use by another program, and what fixes it (the not-connected screen
        says the same). GUI thread. */
    void tellDeniedDevice();

    /** Applies pendingSequence by the rule of updateSequence and clears it. GUI thread, under
        sequenceLock. */
    void applyPendingSequence();

    /** Whether a press of Start may start the update: the pending screen change is applied
        first; then the ready screen must still show the device it showed at the press, and that
        device is bound to the device controller (no other takes its place). False when the press
        was aimed at another device's versions (the screen now shows the device as it is, and the
        press guard takes it as a new screen). GUI thread, under sequenceLock. */
    bool startMeetsShownDevice();

    /** The device whose version the screen shows (id 0 where the screen shows none, or none is
        connected), as updateCtrl drew it. GUI thread. */
    HidCtrl::DeviceState shownDevice;

    std::string toldDeniedDevice;      ///< the denied device already told of; GUI thread
    /** The screen updateCtrl built last (a row of zeq::screenTable()); null before the first.
        GUI thread. */
    const zeq::ScreenLayout* shownLayout = nullptr;

    /** Posts a sequence request from a non-GUI thread (one slot, latest wins). */
    void requestSequence (int newSequence);

    /** Ends the worker: stops the reply channel (no packet goes out after it), which wakes the
        worker's wait, and waits for the worker without a limit. */
    void stopWorker();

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

    int announcedLocale = -1;          ///< the language of screenText when it was last composed

    /** The text blocks and the icon as accessibility elements; made before the first screen. */
    std::unique_ptr<zeq::ScreenElements> screenElements;

    /** The default look while this component lives: resolves font names to installed faces. */
    std::unique_ptr<zeq::TypefaceLookAndFeel> typefaces;

    bool workerStarted = false;        ///< the worker runs at most once per program run

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
