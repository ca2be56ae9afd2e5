// The process shell: the application object the toolkit drives and the one top-level window.
#pragma once

#include "accessibility/AccessibilityBridge.h"
#include "instance/InstanceChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

class MainComponent;

/** The floating window whose only content is the updater screen.

    Title bar of the system, no close, minimise or zoom control, not resizable, always on top;
    its content ends up 406 by 156 pixels. Message thread only.
*/
class MainWindow : public juce::ResizableWindow
{
public:
    /** The window of the screen for the update file beside the executable (the program's). */
    MainWindow();

    /** The window of the screen for the update file at updateFilePath (the tests give it a file
        of their own). */
    explicit MainWindow (std::string updateFilePath);

    /** The toolkit frame's content border: 3 pixels on every side until the native title bar
        takes over (then none), so the content, sized 400 x 150 inside the frame, ends up with the
        whole 406 x 156 of the window. */
    juce::BorderSize<int> getBorderThickness() override;

    /** The screen, owned by the window as its content component. */
    MainComponent* mainComponent = nullptr;

private:
    /** Takes screen as the content and shows the window. */
    void showScreen (MainComponent* screen);
};

/** The application: one instance per user at a time; a second start brings the first window
    to the front and ends without a window of its own. Message thread only. */
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** Null until initialise; never reset afterwards. */
    MainWindow* mainWindow = nullptr;

private:
    std::unique_ptr<zeq::platform::InstanceChannel> instanceChannel;
    /** Serves the window's accessibility tree to the system's screen readers (where the toolkit
        does not); from the window's start to before its end. */
    std::unique_ptr<zeq::platform::AccessibilityBridge> accessibilityBridge;
};
