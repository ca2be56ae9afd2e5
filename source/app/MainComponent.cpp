#include "MainComponent.h"

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "FallbackFont.h"
#include "FileLocations.h"
#include "screens/SystemWording.h"
#include "Formatted.h"
#include "ScreenElements.h"
#include "ImageLoader.h"
#include "TxtLoader.h"
#include "Version.h"
#include "TypefaceLookAndFeel.h"
#include "UpdateFileCheck.h"
#include "accessibility/AccessibilityBridge.h"

#include <cstdio>
#include <optional>
#include <utility>

const juce::Colour BackgroundColour (234, 234, 234);

namespace
{
constexpr int textFontHeight = 13;
constexpr float textTop = 20.0f;         // the first text block's top
constexpr float textRightMargin = 20.0f; // every text block ends this far from the right edge

// Places of the two buttons, from the component's size.
juce::Rectangle<int> rightPlace (int w, int h)
{
    return { w - 120, h - 40, 100, 20 };
}
juce::Rectangle<int> leftPlace (int w, int h)
{
    return { w - 230, h - 40, 100, 20 };
}

// Where the warning icon is drawn (the picture stretched into it).
const juce::Rectangle<int> iconPlace { 20, 15, 64, 64 };

const juce::String& text (zeq::TextId id)
{
    return TxtLoader::getInstance()->getString (id);
}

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
        case zeq::Fill::none: return text (line.id);
        case zeq::Fill::deviceName: return withDeviceName (line.id);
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

} // namespace

//==============================================================================
MainComponent::MainComponent()
    : MainComponent (getSpecialLocation (juce::File::currentExecutableFile)
                         .getParentDirectory()
                         .getChildFile (zeq::upd::fileName)
                         .getFullPathName()
                         .toStdString())
{
}

MainComponent::MainComponent (std::string updateFilePath, SessionMaker makeSession)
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

    // Whatever makes the file unusable (not there, not a regular file, damaged, not signed by a
    // trusted key) shows the update-file error screen, which has no room for why: the reason goes
    // to standard error once, with the path looked at.
    auto check = zeq::UpdateSession::checkUPD (updateFilePath);
    if (! check.valid)
        std::fprintf (stderr, "ZEQUpdateProgram: %s\n", zeq::updateFileRefusalText (updateFilePath, check).c_str());
    zeq::UpdateSession::Listener& listener = *this;
    updateSession = makeSession ? makeSession (std::move (check), std::move (updateFilePath), listener)
                                : std::make_unique<zeq::UpdateSession> (std::move (check), std::move (updateFilePath),
                                                                        listener);
    drawn = updateSession->view();

    screenElements = std::make_unique<zeq::ScreenElements> (*this);
    focusKeeper = std::make_unique<zeq::FocusKeeper> (*this, [this] { return buttonAt (true); });

    // Mouse presses on the controls too: they hide the focus ring.
    addMouseListener (this, true);

    // The screen is one group in the accessibility tree, its controls inside it (the toolkit
    // lists the children of focus containers only). Keyboard traversal stays with the window.
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // From here on the watcher thread may report the device. Whether the watcher could start is
    // not used: if not, the device is simply never reported.
    updateSession->open();

    setSize (400, 150);
}

MainComponent::~MainComponent()
{
    // A quit requested by the system bypasses quitSequence: end the worker before anything it
    // uses goes away.
    updateSession->stopWorker();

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

    updateSession->close();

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
        const int sequence = updateSession->sequence;
        if (sequence == zeq::seqLanguage)
            updateSession->proceed();
        else if (updateSession->workerStarted() && sequence != zeq::seqComplete && sequence != zeq::seqError)
            return; // Start again while the transfer runs: a second click or Return queued before
                    // the first hid the button; it must neither start a second worker nor quit
                    // half-way.
        else if (sequence == zeq::seqReady && drawn.fileValid)
            updateSession->start(); // a press aimed at another device's versions starts nothing
        else
            quitSequence();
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
void MainComponent::sessionNeedsTurn()
{
    triggerAsyncUpdate();
}

void MainComponent::handleAsyncUpdate()
{
    updateSession->applyPending();
    tellDeniedDevice();
}

void MainComponent::sessionViewChanged (const zeq::SessionView& view)
{
    showView (view);
}

void MainComponent::showView (const zeq::SessionView& view)
{
    const bool onlyProgress = [&] {
        auto same = view;
        same.progress = drawn.progress;
        return same == drawn;
    }();
    drawn = view;
    // The bar reads its bound value on this thread and repaints by itself.
    progressValue = view.progress;
    if (! onlyProgress)
        updateCtrl();
}

void MainComponent::tellDeniedDevice()
{
    const auto node = updateSession->takeDeniedDevice();
    if (node.empty())
        return;
    const bool inUse = drawn.absence == zeq::DeviceAbsence::inUse;
    std::fprintf (stderr, inUse ? "%s: %s is in use: %s\n" : "%s: may not open %s: %s\n",
                  getExecutableFile().getFileName().toRawUTF8(), node.c_str(),
                  withDeviceName (inUse ? zeq::TextId::deviceInUse : zeq::accessDeniedText()).toRawUTF8());
}

void MainComponent::quitSequence()
{
    updateSession->stopWorker();

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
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
    const auto& shown = zeq::layoutOf (zeq::screenFor (drawn.state()));

    textLayout.clear();

    auto addBlock = [&] (const juce::String& blockText, bool bold, float x, float y, float width) {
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
    auto belowBlocksSoFar = [&] {
        const int n = textLayout.getNumGlyphs();
        if (n == 0)
            return textTop;
        return textLayout.getGlyph (n - 1).getBounds().getBottom();
    };

    // The device whose version the screen shows: Start updates exactly this device.
    const auto showsDevice = showsDeviceVersion (shown);
    const auto device = showsDevice ? drawn.device : HidCtrl::DeviceState {};

    const Versions versions { drawn.deviceVersion, drawn.updateVersion };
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
        addBlock (blockShown, block.weight == zeq::Weight::bold, x, i == 0 ? textTop : belowBlocksSoFar(),
                  w - textRightMargin - x);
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
            g.drawImage (*image, iconPlace.getX(), iconPlace.getY(), iconPlace.getWidth(), iconPlace.getHeight(), 0, 0,
                         image->getWidth(), image->getHeight(), false);

    g.setColour (juce::Colours::black);
    textLayout.draw (g);
}
