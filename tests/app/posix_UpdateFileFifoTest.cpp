// The window with a FIFO or a device in the update file's place (POSIX systems): at start-up it is
// refused at once with the reason on standard error; put there after the check, the update ends on
// the error screen with nothing sent, and nothing waits on the FIFO (so a quit cannot hang either).
#include "ControllerHarness.h"
#include "native/posix_GuardedFifo.h"

#include <unistd.h>

namespace zeq::apptest
{
namespace
{
const std::array<std::size_t, 7> lengths { 1, 0, 1024, 1025, 0, 0, 1 };
} // namespace

using ControllerUpdateFileNotRegular = ControllerTest;

TEST_F (ControllerUpdateFileNotRegular, AFifoOrADeviceAtStartUpIsTheUpdateFileError)
{
    const auto path = updateFile().getFullPathName().toStdString();
    for (const bool fifo : { true, false })
    {
        SCOPED_TRACE (fifo ? "a FIFO" : "/dev/zero");
        std::unique_ptr<zeq::testing::GuardedFifo> guarded;
        updateFile().deleteFile();
        if (fifo)
            guarded = std::make_unique<zeq::testing::GuardedFifo> (path);
        else
            ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);

        ::testing::internal::CaptureStderr();
        createComponent();
        EXPECT_EQ (::testing::internal::GetCapturedStderr(), "ZEQUpdateProgram: " + path + ": not a regular file\n");
        EXPECT_EQ (component->session().updFileValid, 0);
        EXPECT_TRUE (component->session().updFileBytes.empty());
        destroyComponent();
        pumpPending();
    }
}

TEST_F (ControllerUpdateFileNotRegular, AFifoPutInTheFilesPlaceAfterTheCheckEndsTheUpdateWithNothingSent)
{
    writeUpdate (sectionsOfLengths (lengths));
    auto device = plugDevice();
    createComponent();
    ASSERT_EQ (component->session().updFileValid, 1);
    const zeq::testing::GuardedFifo fifo (updateFile().getFullPathName().toStdString());

    EXPECT_EQ (runUpdate(), zeq::seqError);
    EXPECT_EQ (host->outputReportCount(), 0u);
    EXPECT_TRUE (device->report().packets.empty());
    destroyComponent(); // the quit, with the worker ended
}

} // namespace zeq::apptest
