#include "Main.h"

#include "MainComponent.h"
#include "PlatformAccommodations.h"
#include "ProjectVersion.h"
#include "fonts/FontResolver.h"

#include <utility>

//==============================================================================
MainWindow::MainWindow()
    : juce::ResizableWindow ("ZEQUpdateProgram", true)
{
    showScreen (new MainComponent());
}

MainWindow::MainWindow (std::string updateFilePath)
    : juce::ResizableWindow ("ZEQUpdateProgram", true)
{
    showScreen (new MainComponent (std::move (updateFilePath)));
}

void MainWindow::showScreen (MainComponent* screen)
{
    // The order matters: the content is sized inside the toolkit's frame first (3-pixel border,
    // 406 x 156 overall); the switch to the native title bar then hands the whole 406 x 156 to
    // the content, and that resize rebuilds the screen with the window as its parent.
    mainComponent = screen;
    setContentOwned (mainComponent, true);
    // The keyboard focus belongs to the screen's buttons: a window that takes it itself (as the
    // toolkit's top-level windows do) keeps every key from them, and activating the window would
    // focus no button.
    setWantsKeyboardFocus (false);
    centreWithSize (getWidth(), getHeight());
    setAlwaysOnTop (true);
    setVisible (true);
    setUsingNativeTitleBar (true);
}

juce::BorderSize<int> MainWindow::getBorderThickness()
{
    return isUsingNativeTitleBar() ? juce::BorderSize<int>() : juce::BorderSize<int> (3);
}

//==============================================================================
Application::Application() = default;
Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    // The system's font configuration loads on another core while the window is being made.
    zeq::platform::prepareFontLookup();
    startPlatformAccommodations();
    mainWindow = new MainWindow();
    accessibilityBridge = std::make_unique<zeq::platform::AccessibilityBridge>();

    instanceChannel = std::make_unique<zeq::platform::InstanceChannel> (getApplicationName().toStdString());
    instanceChannel->listen ([] {
        juce::MessageManager::callAsync ([] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->anotherInstanceStarted ({});
        });
    });
}

void Application::shutdown()
{
    // Stop hearing other starts, and serving the window to screen readers, before the window goes.
    instanceChannel.reset();
    accessibilityBridge.reset();

    if (mainWindow != nullptr)
        delete mainWindow;
    else
        // initialise never ran: the toolkit found its single-instance lock held by another
        // process. Its own hand-over does nothing on Linux, so knock on that process directly.
        zeq::platform::InstanceChannel::notifyRunningInstance (getApplicationName().toStdString());
}

const juce::String Application::getApplicationName()
{
    return "ZEQUpdateProgram";
}
const juce::String Application::getApplicationVersion()
{
    return zeq::projectVersion;
}
bool Application::moreThanOneInstanceAllowed()
{
    return false;
}

void Application::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr && mainWindow->isVisible())
        mainWindow->toFront (true);
}
