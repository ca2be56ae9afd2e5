// The updater's entry point on Windows. It takes no command line and reads no configuration; the
// toolkit reads the command line from the system itself (GetCommandLineW), so its entry takes no
// arguments here.
#include "../Main.h"

int main()
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new Application(); };
    return juce::JUCEApplicationBase::main();
}
