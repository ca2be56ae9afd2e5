// zequpd's words for a failed transfer, from the failure the real transfer reports of itself: each
// case runs the transfer against the scripted device until it fails and names what happened.
#include "ScriptedLink.h"
#include "TransferText.h"

#include <gtest/gtest.h>

namespace
{
using namespace zeq::transfer;
using namespace zeq::transfer::testing;
using zeq::tool::describeFailure;
using zeq::tool::DeviceEvent;

/** Keeps the words of the first failure, as zequpd tells it. */
struct Namer : TransferObserver
{
    // Whatever the caller last saw the device do. With the same kind of reply it changes the
    // wording: removed gives "was unplugged", found gives "was plugged in again, its state lost".
    DeviceEvent event = DeviceEvent::none;
    std::string words;
    void failed (const TransferFailure& f) override { words = describeFailure (f, event); }
};

TEST (TransferText, EveryFailureIsNamedByItsStepAndCause)
{
    // The lengths fix the counts in the expected words: 1025 bytes make two blocks, 3000 make
    // three. Script labels count sections from 1 but blocks and finish requests from 0, so blk4.1
    // is "section 4, block 2 of 3" and fin0 is "finish request 1".
    const UpdateFixture f ({ 1025, 10, 0, 3000, 0, 0, 1 });
    const Reply cleared { true, 0, 0 };
    const struct
    {
        const char* name;
        std::function<void (ScriptedLink&)> script;
        DeviceEvent event;
        const char* words;
    } cases[] = {
        { "section request unanswered", [] (ScriptedLink& l) { l.overrides["sec2"] = {}; }, DeviceEvent::none,
          "section 2 request: no reply within 10 s" },
        { "block unanswered", [] (ScriptedLink& l) { l.overrides["blk4.1"] = {}; }, DeviceEvent::none,
          "section 4, block 2 of 3: no reply within 2 s" },
        { "wrong reply to a last block",
          [] (ScriptedLink& l) {
              // 0xF9 is the answer to a block with more to follow; block 2 ends section 1, so 0xFB
              // is due.
              l.overrides["blk1.1"] = { true, 0xF9, 0 };
          },
          DeviceEvent::none, "section 1, block 2 of 2: the device answered 0xF9 where 0xFB was expected" },
        { "unplugged during a block", [&] (ScriptedLink& l) { l.overrides["blk1.0"] = cleared; }, DeviceEvent::removed,
          "section 1, block 1 of 2: the device was unplugged" },
        { "plugged in again during the finish", [&] (ScriptedLink& l) { l.overrides["fin0"] = cleared; },
          DeviceEvent::found, "finish request 1: the device was plugged in again, its state lost" },
        { "the file cannot be read again", [] (ScriptedLink& l) { l.fileOpens = false; }, DeviceEvent::none,
          "before the start: the update file could not be read again to compare it with what was checked" },
        { "the file replaced before the start", [] (ScriptedLink& l) { l.fileContents.back() ^= 1; }, DeviceEvent::none,
          "before the start: the update file changed after it was checked" },
        { "the file changed during the transfer",
          [] (ScriptedLink& l) {
              // The flip comes after the comparison at the start has passed. It alters the file's
              // last byte, so the failure is named at section 7, the last, and not at section 2.
              l.onPacket = [&l] (const std::string& label) {
                  if (label == "sec2")
                      l.fileContents.back() ^= 1;
              };
          },
          DeviceEvent::none, "section 7: the update file changed after it was checked" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new link for each case, so no override or hook reaches the next one.
        ScriptedLink link (f);
        c.script (link);
        Namer namer;
        // Must be set before the run, because failed() builds the words while the transfer is
        // still running.
        namer.event = c.event;
        EXPECT_FALSE (runFirmwareTransfer (link, f.version, f.total, f.table, f.image, &namer));
        // The words stay empty if the transfer fails without telling its observer, so that is
        // caught here too.
        EXPECT_EQ (namer.words, c.words);
    }
}

} // namespace
