// The reference for the start-up benchmark: a bare JUCE window of the same kind as the updater's
// (native title bar, always on top, 406 x 156 content filled with the same colour), nothing else.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Content : juce::Component
{
    Content() { setSize (406, 156); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (234, 234, 234)); }
};

struct Window : juce::ResizableWindow
{
    Window()
        : juce::ResizableWindow ("BareWindow", true)
    {
        setContentOwned (new Content(), true);
        centreWithSize (getWidth(), getHeight());
        setAlwaysOnTop (true);
        setVisible (true);
        setUsingNativeTitleBar (true);
    }
};

struct BareApplication : juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "BareWindow"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override { window = std::make_unique<Window>(); }
    void shutdown() override { window.reset(); }
    std::unique_ptr<Window> window;
};
} // namespace

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new BareApplication(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
