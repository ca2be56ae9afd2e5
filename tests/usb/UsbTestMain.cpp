// main for the test programs that run inside the USB tier's VM.
//
// The toolkit's message loop runs on the main thread for the whole run, as in the application,
// and the tests run on a second thread. So a test can block (on a callback, on the device) while
// input reports keep being delivered on the message thread, and it reaches the message thread
// through MessageManager::callAsync (see onMessageThread in UsbTestSupport.h).
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <thread>

int main (int argc, char** argv)
{
    // Output goes to a file on the VM's share: line by line, so a hang still shows how far it got.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    auto* messageManager = juce::MessageManager::getInstance();

    int result = 1;
    std::thread tests ([&] {
        result = RUN_ALL_TESTS();
        messageManager->stopDispatchLoop();
    });
    messageManager->runDispatchLoop();
    tests.join();
    return result;
}
