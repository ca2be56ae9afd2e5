#include "MainComponent.h"

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "FallbackFont.h"
#include "FileLocations.h"
#include "screens/SystemWording.h"
#include "Formatted.h"
#include "HidCtrl.h"
#include "ScreenElements.h"
#include "ImageLoader.h"
#include "TxtLoader.h"
#include "Version.h"
#include "TypefaceLookAndFeel.h"
#include "UpdateFileCheck.h"
#include "accessibility/AccessibilityBridge.h"
#include "signature/TrustedKeys.h"
#include "transfer/FirmwareTransfer.h"

#include <cstdio>
#include <optional>
#include <utility>

const juce::Colour BackgroundColour (234, 234, 234);

namespace
{
constexpr int textFontHeight = 13;
constexpr float textTop = 20.0f;          // the first text block's top
constexpr float textRightMargin = 20.0f;  // every text block ends this far from the right edge

// Places of the two buttons, from the component's size.
juce::Rectangle<int> rightPlace (int w, int h) { return { w - 120, h - 40, 100, 20 }; }
juce::Rectangle<int> leftPlace (int w, int h) { return { w - 230, h - 40, 100, 20 }; }

// Where the warning icon is drawn (the picture stretched into it).
const juce::Rectangle<int> iconPlace { 20, 15, 64, 64 };

const juce::String& text (zeq::TextId id) { return TxtLoader::getInstance()->getString (id); }

// The text id with its "%s" completed by the device name.
juce::String withDeviceName (zeq::TextId id)
{
    return formatted (text (id).toUTF8(), text (zeq::TextId::deviceName).toUTF8().getAddress());
}

// The text id with its "%d.%02d" completed by version: 123 shows as 1.23.
juce::String withVersion (zeq::TextId id, int version)
{
    const auto parts = zeq::versionParts (version);
    return formatted (text (id).toUTF8(), parts.major, parts.minor);
}

/** The versions a screen's lines may show. */
struct Versions
{
    int device;
    int update;
};

juce::String lineText (const zeq::TextLine& line, const Versions& versions)
{
    switch (line.fill)
    {
        case zeq::Fill::none:          return text (line.id);
        case zeq::Fill::deviceName:    return withDeviceName (line.id);
        case zeq::Fill::deviceVersion: return withVersion (line.id, versions.device);
        case zeq::Fill::updateVersion: return withVersion (line.id, versions.update);
    }
    return {};
}

/** A block's lines joined by line breaks. */
juce::String blockText (const zeq::TextBlock& block, const Versions& versions)
{
    juce::String joined;
    for (std::size_t i = 0; i < block.lines.size(); ++i)
        joined << (i > 0 ? "\n" : "") << lineText (block.lines[i], versions);
    return joined;
}

/** Whether the screen shows the device's version (the ready screen). */
bool showsDeviceVersion (const zeq::ScreenLayout& screen)
{
    for (const auto& block : screen.blocks)
        for (const auto& line : block.lines)
            if (line.fill == zeq::Fill::deviceVersion)
                return true;
    return false;
}

/** A screen's button for one press, and where it stands. */
struct PlacedButton
{
    zeq::ButtonPart part;
    bool atRight;
};

std::optional<PlacedButton> buttonFor (const zeq::ScreenLayout& screen, zeq::Press press)
{
    if (screen.right && screen.right->press == press)
        return PlacedButton { *screen.right, true };
    if (screen.left && screen.left->press == press)
        return PlacedButton { *screen.left, false };
    return std::nullopt;
}

/** What the button does: actionButton steps forward, quitButton quits. */
zeq::Press pressOf (const MainComponent& c, const zeq::AlineButton* button)
{
    return button == c.actionButton ? zeq::Press::proceed : zeq::Press::quit;
}

/** The state the screen shows, from the controller's fields. */
zeq::ControllerState stateOf (const MainComponent& c)
{
    const auto absence = c.hidCtrl->deviceInUse    ? zeq::DeviceAbsence::inUse
                       : c.hidCtrl->accessDenied ? zeq::DeviceAbsence::accessDenied
                                                 : zeq::DeviceAbsence::notAttached;
    return { c.sequence.load(), c.updFileValid == 1, absence };
}
}

//==============================================================================
/** The transfer's view of this component: the device controller behind the reply channel, the
    progress value and the one-slot sequence request. Runs on the worker thread. */
class MainComponent::WorkerLink : public zeq::transfer::TransferLink
{
public:
    explicit WorkerLink (MainComponent& c) : owner (c) {}

    void requestSequence (int newSequence) override { owner.requestSequence (newSequence); }

    zeq::transfer::Reply exchange (const std::uint8_t* packet, int timeoutMs) override
    {
        return owner.replyChannel.exchange (*owner.hidCtrl, packet, timeoutMs);
    }

    void setProgress (double value) override
    {
        owner.workerProgress = value;
        owner.triggerAsyncUpdate(); // the GUI thread hands it to the bar
    }

    void pause (int ms) override { owner.replyChannel.pause (ms); }

    std::int64_t readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        const auto file = getSpecialLocation (juce::File::currentExecutableFile)
                              .getParentDirectory()
                              .getChildFile (zeq::upd::fileName);
        return zeq::transfer::readUpdateFileRange (file.getFullPathName().toStdString(), offset, length, dst);
    }

private:
    MainComponent& owner;
};

//==============================================================================
MainComponent::MainComponent() : juce::Thread ("MainComponent")
{
    // Font names of the texts resolve to installed faces that cover each language's script.
    typefaces = std::make_unique<zeq::TypefaceLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (typefaces.get());

    TxtLoader::createInstance();
    ImageLoader::createInstance();
    auto* texts = TxtLoader::getInstance();

    langLookAndFeel = new zeq::LangLookAndFeel();

    languageBox = new juce::ComboBox ("langs");
    addAndMakeVisible (languageBox);
    languageBox->setLookAndFeel (langLookAndFeel);
    languageBox->addListener (this);
    languageBox->setWantsKeyboardFocus (false);

    for (int i = 0; i < kLocaleCount; ++i)
        if (texts->m_available[i])
            languageBox->addItem (texts->getLang (static_cast<unsigned> (i)), i + 1);

    languageBox->setSelectedId (texts->m_locale + 1, juce::dontSendNotification);

    progressLookAndFeel = new zeq::ProgressLookAndFeel();

    progressBar = new juce::ProgressBar (progressValue);
    addAndMakeVisible (progressBar);
    progressBar->setLookAndFeel (progressLookAndFeel);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (61, 61, 61));
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));

    for (auto** button : { &actionButton, &quitButton })
    {
        *button = new zeq::AlineButton (button == &actionButton ? "OK" : "Cancel");
        // Where no button has the focus yet (the window just activated), the toolkit gives it to
        // the first in this order: the step forward, which is the right-hand button wherever
        // the screen shows it.
        (*button)->setExplicitFocusOrder (button == &actionButton ? 1 : 2);
        addAndMakeVisible (*button);
        (*button)->addListener (this);
        (*button)->setStyle (1);
        (*button)->setColour (juce::TextButton::buttonColourId, BackgroundColour);
        (*button)->setColour (juce::TextButton::buttonOnColourId, BackgroundColour);
    }

    int version = -1;
    const int result = checkUPD (zeq::upd::fileName,
                                 reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), &version);

    if (zeq::acceptedInForm (version, result))
    {
        updFileValid = 1;
        updVersion = version;
        updTotalLength = result;
    }
    else
    {
        updFileValid = 0;
        updVersion = -1;
        updTotalLength = 0;
        updFileBytes.clear();
    }

    deviceProgress = 0.0;

    screenElements = std::make_unique<zeq::ScreenElements> (*this);

    // Mouse presses on the controls too: they hide the focus ring.
    addMouseListener (this, true);

    // The screen is one group in the accessibility tree, its controls inside it (the toolkit
    // lists the children of focus containers only). Keyboard traversal stays with the window.
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // From here on the watcher thread may call matchingCallBack.
    hidCtrl = new HidCtrl();
    hidCtrl->initialize (this, updFileValid);

    setSize (400, 150);
}

MainComponent::~MainComponent()
{
    // A quit requested by the system bypasses quitSequence: end the worker before anything it
    // uses (the device controller, the reply buffer and event) goes away.
    stopWorker();

    screenElements.reset();
    delete languageBox;
    languageBox = nullptr;
    delete progressBar;
    progressBar = nullptr;
    delete actionButton;
    actionButton = nullptr;
    delete quitButton;
    quitButton = nullptr;
    delete langLookAndFeel;
    langLookAndFeel = nullptr;
    delete progressLookAndFeel;
    progressLookAndFeel = nullptr;

    hidCtrl->finalize();
    delete hidCtrl;
    hidCtrl = nullptr;

    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();

    cancelPendingUpdate();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == static_cast<juce::Button*> (actionButton))
    {
        if (sequence == zeq::seqLanguage)
        {
            if (hidCtrl->connection != HidCtrl::connNone)
            {
                currentVersion = hidCtrl->version.load();
                sequence = zeq::seqReady;
            }
            else
            {
                currentVersion = -1;
                sequence = zeq::seqNotConnected;
            }
            updateCtrl();
        }
        else if (workerStarted && sequence != zeq::seqComplete && sequence != zeq::seqError)
        {
            // Start again while the transfer runs: a second click or Return key that was queued
            // before the first one hid the button. Starting no second worker is not enough; it
            // must not quit either, which would abort the update half-way.
            return;
        }
        else if (sequence == zeq::seqReady && updFileValid == 1)
        {
            // Enter seqUpdating here, before the worker sends anything: the device's reply to the
            // start packet is only handed to the worker while the sequence is seqUpdating, so it
            // must not depend on when the GUI thread gets round to the worker's own request. The
            // worker posts its own requests from now on. Under the lock that the device
            // callbacks take to post theirs, so none can come between the check and the start.
            {
                const juce::ScopedLock lock (sequenceLock);
                if (! startMeetsShownDevice())
                    return;
                workerStarted = true;
                updateSequence (zeq::seqUpdating);
            }
            // The updating screen has no button and no close control: without a worker to end
            // it, it would stay for ever.
            if (! startWorker())
            {
                const juce::ScopedLock lock (sequenceLock);
                updateSequence (zeq::seqError);
            }
        }
        else
        {
            quitSequence();
        }
    }
    else if (button == static_cast<juce::Button*> (quitButton))
    {
        quitSequence();
    }
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (shownLayout == nullptr)
        return false;

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        // Two buttons at most: Tab and Shift+Tab both go to the other one, and stay on a single
        // one. Taken here so that the focus never leaves the screen's buttons.
        auto* left = buttonAt (false);
        auto* right = buttonAt (true);
        auto* target = left != nullptr && right != nullptr && right->hasKeyboardFocus (false) ? left : right;
        if (target == nullptr)
            return false;
        target->grabKeyboardFocus();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (auto* left = buttonAt (false))
            left->triggerClick();
        return true; // and nothing where the screen has no left-hand button
    }

    return shownLayout->row == zeq::RowControl::languageBox && stepLanguage (key);
}

bool MainComponent::stepLanguage (const juce::KeyPress& key)
{
    const int count = languageBox->getNumItems();
    const int now = languageBox->getSelectedItemIndex();
    int wanted = now;
    if (key.isKeyCode (juce::KeyPress::upKey))
        wanted = juce::jmax (0, now - 1);
    else if (key.isKeyCode (juce::KeyPress::downKey))
        wanted = juce::jmin (count - 1, now + 1);
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        wanted = 0;
    else if (key.isKeyCode (juce::KeyPress::endKey))
        wanted = count - 1;
    else
        return false;

    // Synchronously, through comboBoxChanged: the same path as a choice in the box's menu.
    if (wanted != now && wanted >= 0)
        languageBox->setSelectedItemIndex (wanted, juce::sendNotificationSync);
    return true;
}

bool MainComponent::keyStateChanged (bool isKeyDown)
{
    if (isKeyDown)
        showFocusRings (true);
    return false;
}

void MainComponent::mouseDown (const juce::MouseEvent&)
{
    showFocusRings (false);
}

void MainComponent::showFocusRings (bool shown)
{
    actionButton->setFocusRingShown (shown);
    quitButton->setFocusRingShown (shown);
}

zeq::AlineButton* MainComponent::buttonAt (bool atRight) const
{
    if (shownLayout == nullptr)
        return nullptr;
    for (auto* button : { actionButton, quitButton })
        if (const auto placed = buttonFor (*shownLayout, pressOf (*this, button)); placed && placed->atRight == atRight)
            return button;
    return nullptr;
}

void MainComponent::announce (const juce::String& announcement)
{
    zeq::platform::AccessibilityBridge::announce (announcement);
}

std::unique_ptr<juce::AccessibilityHandler> MainComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void MainComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != languageBox)
        return;

    auto* texts = TxtLoader::getInstance();
    const int id = languageBox->getSelectedId();

    if (id - 1 != texts->m_locale)
        texts->setLocale (static_cast<unsigned> (id - 1));

    updateCtrl();
}

//==============================================================================
void MainComponent::matchingCallBack()
{
    currentVersion = hidCtrl->version.load();
    reportDeviceEvent (zeq::seqReady);
}

void MainComponent::removalCallBack()
{
    currentVersion = -1;
    reportDeviceEvent (zeq::seqNotConnected);
}

void MainComponent::reportDeviceEvent (int wantedSequence)
{
    // The sequence is read and the request posted under the lock that Start takes to enter
    // seqUpdating, so a request decided before Start cannot land after it (it would take the
    // screen back, or overwrite the worker's final request and leave a dead Start).
    deviceEventTakesLock();
    const juce::ScopedLock lock (sequenceLock);
    if (sequence == zeq::seqUpdating)
    {
        replyChannel.clearAndWake();
        return;
    }
    pendingSequence = wantedSequence;
    triggerAsyncUpdate();
}

void MainComponent::inputCallBack()
{
    // Outside a transfer the report is kept but answers nothing.
    replyChannel.takeReport (*hidCtrl, sequence == zeq::seqUpdating);
}

void MainComponent::requestSequence (int newSequence)
{
    const juce::ScopedLock lock (sequenceLock);
    pendingSequence = newSequence;
    triggerAsyncUpdate();
}

//==============================================================================
void MainComponent::updateSequence (int newSequence)
{
    if (! zeq::sequenceMayChange (sequence, updFileValid))
        return;

    sequence = newSequence;
    updateCtrl();
}

void MainComponent::handleAsyncUpdate()
{
    // The worker's latest progress reaches the bar's value here, on the GUI thread.
    if (workerStarted)
        progressValue = workerProgress.load();

    tellDeniedDevice();

    if (sequence <= zeq::seqLanguage)
        return;

    const juce::ScopedLock lock (sequenceLock);
    applyPendingSequence();
}

void MainComponent::applyPendingSequence()
{
    if (zeq::pendingRequestApplies (sequence, pendingSequence))
        updateSequence (pendingSequence);

    pendingSequence = -1;
}

bool MainComponent::startMeetsShownDevice()
{
    // The press was made on the screen as it showed. A device found or gone whose request is
    // still pending changes that screen: it is applied now, never dropped, and if it changes the
    // device shown (or leaves the ready screen) the press was not meant for what shows now.
    const auto* pressedOn = shownLayout;
    const auto deviceAtPress = shownDevice;
    applyPendingSequence();
    if (sequence != zeq::seqReady || shownLayout != pressedOn || shownDevice != deviceAtPress)
        return false;

    // The device controller may already hold another device whose callback is still on its way
    // (the one shown was unplugged and a second one taken in its place): only the device whose
    // versions the screen shows is updated, and from here on no other takes its place.
    if (hidCtrl->bindDevice (shownDevice.id))
        return true;
    updateCtrl(); // shows the device as it is now, a new screen for the press guard
    return false;
}

bool MainComponent::startWorker()
{
    return startThread();
}

void MainComponent::tellDeniedDevice()
{
    const auto node = hidCtrl->deviceDenied();
    const bool inUse = hidCtrl->deviceInUse;
    const auto told = node.empty() ? node : node + (inUse ? " in use" : " denied");
    if (node.empty() || told == toldDeniedDevice)
    {
        toldDeniedDevice = told;
        return;
    }

    toldDeniedDevice = told;
    std::fprintf (stderr, inUse ? "%s: %s is in use: %s\n" : "%s: may not open %s: %s\n",
                  getExecutableFile().getFileName().toRawUTF8(), node.c_str(),
                  withDeviceName (inUse ? zeq::TextId::deviceInUse : zeq::accessDeniedText()).toRawUTF8());
}

void MainComponent::stopWorker()
{
    // Once the channel has stopped, no packet goes out and every further exchange is unanswered
    // at once, so the transfer runs to its end without waiting for the device.
    signalThreadShouldExit();
    replyChannel.stop();
    stopThread (-1);
}

void MainComponent::quitSequence()
{
    stopWorker();

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
void MainComponent::run()
{
    WorkerLink link (*this);
    zeq::transfer::runFirmwareTransfer (link, updVersion, updTotalLength, sectionTable, updFileBytes);
}

//==============================================================================
void MainComponent::updateCtrl()
{
    auto* texts = TxtLoader::getInstance();
    const auto fontName = texts->getFont();
    zeq::setFallbackFontName (fontName);

    if (auto* parent = getParentComponent())
    {
        // The title bar shows the name; assistive technology reads the title.
        parent->setName (text (zeq::TextId::windowTitle));
        parent->setTitle (text (zeq::TextId::windowTitle));
    }

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto& shown = zeq::layoutOf (zeq::screenFor (stateOf (*this)));

    textLayout.clear();

    auto addBlock = [&] (const juce::String& blockText, bool bold, float x, float y, float width)
    {
        const juce::Font font (fontName, static_cast<float> (textFontHeight),
                               bold ? juce::Font::bold : juce::Font::plain);
        const float height = h - y;
        textLayout.addFittedText (font, blockText, x, y, width, height, juce::Justification::topLeft,
                                  static_cast<int> (height / static_cast<float> (textFontHeight)), 0.7f);
    };

    // A block after another starts at the bottom edge of the last glyph so far, a line break: the
    // two line breaks that end the block before leave one empty line between them. The edge is
    // read from the glyph's own box: a face may give a line break no width, and the union of
    // boxes that the arrangement's bounding box takes drops a box of no width.
    auto belowBlocksSoFar = [&]
    {
        const int n = textLayout.getNumGlyphs();
        if (n == 0)
            return textTop;
        return textLayout.getGlyph (n - 1).getBounds().getBottom();
    };

    // The device whose version the screen shows, its id and version read together: Start
    // updates exactly this device (startMeetsShownDevice).
    const auto showsDevice = showsDeviceVersion (shown);
    const auto device = showsDevice ? hidCtrl->deviceState() : HidCtrl::DeviceState {};
    if (device.id != 0)
        currentVersion = device.version;

    const Versions versions { currentVersion.load(), updVersion };
    juce::String composed;
    std::vector<zeq::ScreenElements::Block> blocksShown;
    for (std::size_t i = 0; i < shown.blocks.size(); ++i)
    {
        const auto& block = shown.blocks[i];
        const bool last = i + 1 == shown.blocks.size();
        const auto x = static_cast<float> (block.x);
        const auto blockShown = blockText (block, versions) + (last ? "" : "\n\n");
        composed << blockShown;
        const int firstGlyph = textLayout.getNumGlyphs();
        addBlock (blockShown, block.weight == zeq::Weight::bold, x,
                  i == 0 ? textTop : belowBlocksSoFar(), w - textRightMargin - x);
        blocksShown.push_back ({ blockText (block, versions),
                                 textLayout.getBoundingBox (firstGlyph, -1, false).getSmallestIntegerContainer() });
    }
    const bool showsIcon = shown.icon == zeq::Icon::warning;
    screenElements->show (blocksShown, showsIcon ? std::optional (iconPlace) : std::nullopt);
    // The screen is titled by its first block (the heading where it has one), as screen readers
    // name a group when the focus enters it.
    setTitle (blocksShown.empty() ? juce::String() : blocksShown.front().text);

    // The toolkit titles the box by its chosen language; its description says what it chooses.
    languageBox->setDescription (text (zeq::TextId::languageHeading));
    if (shown.row == zeq::RowControl::languageBox)
    {
        languageBox->setVisible (true);
        languageBox->setSelectedId (texts->m_locale + 1, juce::dontSendNotification);
        languageBox->resized();
    }
    else
    {
        languageBox->setVisible (false);
    }

    progressBar->setVisible (shown.row == zeq::RowControl::progressBar);

    actionButton->setFont (fontName);
    quitButton->setFont (fontName);

    // On a screen with other buttons both stand for something else (OK becomes Start in the same
    // place, Close takes OK's place): the rest of a double-click or a held Return aimed at the old
    // screen must not press them. The same holds for Start when the device it would update
    // changes under it (another device, or other versions): a press aimed at the device shown
    // before must not update this one. Variants of one screen with the same buttons (not
    // connected, a device this user may not open) change no role. The first screen follows no
    // other, so no press can be aimed at an earlier one.
    const bool otherButtons = shownLayout != nullptr
                           && (shownLayout->right != shown.right || shownLayout->left != shown.left);
    const bool otherDevice = shownLayout == &shown && showsDevice && device != shownDevice;
    if (otherButtons || otherDevice)
    {
        actionButton->changeRole();
        quitButton->changeRole();
    }
    const auto* previous = std::exchange (shownLayout, &shown);
    shownDevice = device;

    for (auto* button : { actionButton, quitButton })
    {
        const auto placed = buttonFor (shown, pressOf (*this, button));
        button->setVisible (placed.has_value());
        if (placed)
            button->setButtonText (text (placed->part.caption));
    }
    layOutButtons();

    // A new screen: its default button takes the focus (once the window has it), and assistive
    // technology hears the new text. The same screen with another text (a new device's versions)
    // is heard too; the same text in another language is not: the language box tells its choice.
    const int locale = texts->m_locale;
    const bool newScreen = previous != &shown;
    const bool newText = composed != screenText && locale == announcedLocale;
    screenText = composed;
    announcedLocale = locale;
    setDescription (composed);
    if (newScreen)
        if (auto* defaultButton = buttonAt (true))
            defaultButton->grabKeyboardFocus();
    if (previous != nullptr && (newScreen || newText))
        announce (composed);

    repaint();
}

void MainComponent::resized()
{
    updateCtrl();

    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> row (20, h - 80, w - 40, 20);
    languageBox->setBounds (row);
    progressBar->setBounds (row);
}

void MainComponent::layOutButtons()
{
    if (shownLayout == nullptr)
        return;

    const int w = getWidth(), h = getHeight();
    for (auto* button : { actionButton, quitButton })
        if (const auto placed = buttonFor (*shownLayout, pressOf (*this, button)))
            button->setBounds (placed->atRight ? rightPlace (w, h) : leftPlace (w, h));
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (BackgroundColour);

    if (shownLayout != nullptr && shownLayout->icon == zeq::Icon::warning)
        if (auto* image = ImageLoader::getInstance()->getImage (0))
            g.drawImage (*image, iconPlace.getX(), iconPlace.getY(), iconPlace.getWidth(), iconPlace.getHeight(),
                         0, 0, image->getWidth(), image->getHeight(), false);

    g.setColour (juce::Colours::black);
    textLayout.draw (g);
}

//==============================================================================
int MainComponent::checkUPD (const juce::String& fileName, const unsigned char* tag, int* version)
{
    const auto file = getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory()
                          .getChildFile (fileName);

    const auto path = file.getFullPathName().toStdString();
    auto check = zeq::checkUpdateFile (path, tag, zeq::signature::trustedKeys());
    sectionTable = check.table;
    updFileBytes = std::move (check.bytes);
    if (version != nullptr)
        *version = check.version;

    // A file refused for its signature is invalid like a damaged one; the reason goes to standard
    // error once, since the update-file error screen has no room for it.
    if (check.refusedForSignature())
    {
        std::fprintf (stderr, "ZEQUpdateProgram: %s\n", zeq::signatureRefusalText (path, check.signature).c_str());
        return 0;
    }
    return check.totalLength;
}

unsigned short MainComponent::calcCRC (const unsigned char* data, long length)
{
    return zeq::calcCRC (data, length);
}

unsigned char MainComponent::ConvertAsciiToHex (unsigned char c)
{
    return zeq::ConvertAsciiToHex (c);
}
