// The session with a FIFO or a device in the update file's place (POSIX systems): at start-up it
// is refused at once, with the reason; put there after the check, the update ends on the error
// screen with nothing sent, and nothing waits on the FIFO (so a quit cannot hang either).
#include "SessionHarness.h"
#include "native/posix_GuardedFifo.h"

#include <unistd.h>

namespace zeq::sessiontest
{
namespace
{
const std::array<std::size_t, 7> lengths { 1, 0, 1024, 1025, 0, 0, 1 };
} // namespace

using SessionUpdateFileNotRegular = SessionTest;

TEST_F (SessionUpdateFileNotRegular, AFifoOrADeviceAtStartUpIsTheUpdateFileError)
{
    const auto path = updateFilePath();
    for (const bool fifo : { true, false })
    {
        SCOPED_TRACE (fifo ? "a FIFO" : "/dev/zero");
        std::unique_ptr<zeq::testing::GuardedFifo> guarded;
        updateFile().deleteFile();
        if (fifo)
            guarded = std::make_unique<zeq::testing::GuardedFifo> (path);
        else
            ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);

        createSession();
        EXPECT_EQ (refusal, path + ": not a regular file");
        EXPECT_EQ (session->updFileValid, 0);
        EXPECT_TRUE (session->updFileBytes.empty());
        EXPECT_FALSE (shown().fileValid);
        destroySession();
        pumpPending();
    }
}

TEST_F (SessionUpdateFileNotRegular, AFifoPutInTheFilesPlaceAfterTheCheckEndsTheUpdateWithNothingSent)
{
    writeUpdate (sectionsOfLengths (lengths));
    auto device = plugDevice();
    createSession();
    ASSERT_EQ (session->updFileValid, 1);
    const zeq::testing::GuardedFifo fifo (updateFilePath());

    EXPECT_EQ (runUpdate(), zeq::seqError);
    EXPECT_EQ (host->outputReportCount(), 0u);
    EXPECT_TRUE (device->report().packets.empty());
    destroySession(); // the quit, with the worker ended
}

} // namespace zeq::sessiontest
