// The GLib main context run by the toolkit's message loop, as the program and its accessibility
// module run it (the module's pump saying what to watch, the program's loop watch waking it):
// timeouts, descriptors and sources added from another thread are dispatched on the message
// thread, and nothing after the pump goes.
#include "accessibility/native/linux_GMainContextPump.h"
#include "accessibility/native/linux_LoopWatch.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using zeq::harness::pumpFor;
using zeq::harness::pumpUntil;
using zeq::platform::GMainContextPump;
using zeq::platform::LoopWatch;

/** A pump and the loop's watch for it, wired as the program wires the module's. */
struct PumpedContext
{
    explicit PumpedContext (GMainContext* context)
        : watch ([this] { pump->step(); }),
          pump (std::make_unique<GMainContextPump> (context, [this] (const std::vector<GPollFD>& fds, int timeoutMs) {
              std::vector<LoopWatch::Descriptor> descriptors;
              for (const auto& fd : fds)
                  descriptors.push_back ({ fd.fd, static_cast<short> (fd.events) });
              watch.watch (descriptors, timeoutMs);
          }))
    {
    }

    void step() { pump->step(); }

    LoopWatch watch;
    std::unique_ptr<GMainContextPump> pump;
};

/** A context of its own for each test, run by a pump. */
class GMainContextPumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = g_main_context_new();
        pump = std::make_unique<PumpedContext> (context);
    }

    void TearDown() override
    {
        pump.reset();
        g_main_context_unref (context);
    }

    /** Attaches a source to the test's context and steps the pump so that it takes it in. */
    void attach (GSource* source)
    {
        g_source_attach (source, context);
        g_source_unref (source);
        pump->step();
    }

    GMainContext* context = nullptr;
    std::unique_ptr<PumpedContext> pump;
};

struct Hits
{
    int count = 0;
    bool onMessageThread = true;
};

gboolean countHit (gpointer data)
{
    auto& hits = *static_cast<Hits*> (data);
    ++hits.count;
    hits.onMessageThread = hits.onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
    return G_SOURCE_CONTINUE;
}

TEST_F (GMainContextPumpTest, ATimeoutIsDispatchedOnTheMessageThreadAgainAndAgain)
{
    Hits hits;
    auto* source = g_timeout_source_new (20);
    g_source_set_callback (source, countHit, &hits, nullptr);
    attach (source);

    ASSERT_TRUE (pumpUntil ([&] { return hits.count >= 3; }, 5000)) << hits.count << " dispatches";
    EXPECT_TRUE (hits.onMessageThread);
}

TEST_F (GMainContextPumpTest, ADescriptorThatBecomesReadableIsDispatched)
{
    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);
    struct Reader
    {
        int reads = 0;
        bool onMessageThread = true;
    } reader;
    auto* source = g_unix_fd_source_new (fds[0], G_IO_IN);
    g_source_set_callback (source, G_SOURCE_FUNC (+[] (int fd, GIOCondition, gpointer data) -> gboolean {
                               auto& r = *static_cast<Reader*> (data);
                               char byte = 0;
                               if (::read (fd, &byte, 1) == 1)
                                   ++r.reads;
                               r.onMessageThread = r.onMessageThread
                                                   && juce::MessageManager::getInstance()->isThisTheMessageThread();
                               return G_SOURCE_CONTINUE;
                           }),
                           &reader, nullptr);
    attach (source);

    pumpFor (std::chrono::milliseconds (50));
    EXPECT_EQ (reader.reads, 0) << "nothing to read yet";

    // Written from another thread, as the bus's peer writes: the loop wakes for it.
    std::thread writer ([&] { ASSERT_EQ (::write (fds[1], "xy", 2), 2); });
    writer.join();
    EXPECT_TRUE (pumpUntil ([&] { return reader.reads == 2; }, 5000)) << reader.reads << " bytes read";
    EXPECT_TRUE (reader.onMessageThread);

    pump.reset(); // before the descriptors go
    ::close (fds[0]);
    ::close (fds[1]);
}

TEST_F (GMainContextPumpTest, ASourceAddedFromAnotherThreadWakesTheLoop)
{
    std::atomic<int> ran { 0 };
    std::atomic<bool> onMessageThread { false };
    std::thread other ([&] {
        using Flags = std::pair<std::atomic<int>*, std::atomic<bool>*>;
        g_main_context_invoke (
            context,
            +[] (gpointer data) -> gboolean {
                const std::unique_ptr<Flags> flags (static_cast<Flags*> (data)); // the source's once
                flags->second->store (juce::MessageManager::getInstance()->isThisTheMessageThread());
                ++*flags->first;
                return G_SOURCE_REMOVE;
            },
            new Flags (&ran, &onMessageThread));
    });
    other.join();

    EXPECT_TRUE (pumpUntil ([&] { return ran.load() == 1; }, 5000));
    EXPECT_TRUE (onMessageThread.load());
}

TEST_F (GMainContextPumpTest, AnIdleSourceRunsWithoutStarvingTheLoopsOtherMessages)
{
    Hits idle;
    auto* source = g_idle_source_new();
    g_source_set_callback (source, countHit, &idle, nullptr);
    attach (source);

    bool messageDelivered = false;
    juce::MessageManager::callAsync ([&] { messageDelivered = true; });
    EXPECT_TRUE (pumpUntil ([&] { return messageDelivered; }, 5000))
        << "the loop's own message waits behind the idle source";
    EXPECT_GT (idle.count, 0);
}

TEST_F (GMainContextPumpTest, NothingIsDispatchedOnceThePumpHasGone)
{
    Hits hits;
    auto* source = g_timeout_source_new (10);
    g_source_set_callback (source, countHit, &hits, nullptr);
    attach (source);
    ASSERT_TRUE (pumpUntil ([&] { return hits.count >= 1; }, 5000));

    pump.reset();
    const int before = hits.count;
    pumpFor (std::chrono::milliseconds (100));
    EXPECT_EQ (hits.count, before);
}
} // namespace
