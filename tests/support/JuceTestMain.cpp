// main for test suites that use the toolkit: the message manager exists, this thread is the
// message thread, and no display is needed.
#include <gtest/gtest.h>
#include <cstdlib>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Everything in these suites draws offscreen. With no DISPLAY the toolkit would try ":0", which
    // may be another test's private X server that goes away mid-test and takes this process with it.
    // (putenv: also in the Windows C runtime, where the setting is harmless.)
    static char noDisplay[] = "DISPLAY=:4711";
    if (std::getenv ("DISPLAY") == nullptr)
        ::putenv (noDisplay);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
