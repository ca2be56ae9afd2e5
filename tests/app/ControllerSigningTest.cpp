// The window in a build that trusts a key (made with minisign when this test was built; its
// generated TrustedKeys.cpp is compiled into this program): an update file without a good
// signature from that key shows the update-file error screen, says why once on standard error and
// sends nothing; a signed file updates the emulated device.
#include "ControllerHarness.h"

#include <cstdlib>

namespace zeq::apptest
{
namespace
{
const std::array<std::size_t, 7> lengths { 1, 0, 1024, 1025, 0, 0, 1 };

/** Signs the update file beside the test executable with the test's key. */
void signUpdateFile (const juce::File& file)
{
    const std::string command = std::string (ZEQ_TEST_MINISIGN) + " -S -s " + ZEQ_TEST_SIGNING_KEY
                              + " -t 'ZEQ-470 firmware 1.23' -m '" + file.getFullPathName().toStdString() + "' >/dev/null";
    ASSERT_EQ (std::system (command.c_str()), 0);
}
} // namespace

class ControllerSigning : public ControllerTest
{
protected:
    static juce::File signatureFile() { return updateFile().getSiblingFile (juce::String (zeq::upd::fileName) + ".minisig"); }

    void TearDown() override
    {
        ControllerTest::TearDown();
        signatureFile().deleteFile();
    }

    /** Builds the component with the file as prepared, shows the next screen and checks that the
        file was refused for reason, with the update-file error screen and nothing sent. */
    void expectRefused (const std::string& reason)
    {
        auto device = plugDevice();
        ::testing::internal::CaptureStderr();
        createComponent();
        const auto printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ (printed, "ZEQUpdateProgram: " + updateFile().getFullPathName().toStdString()
                                + ": no signature from a trusted key (ZEQ470UP.upd.minisig: " + reason + ")\n");
        EXPECT_EQ (component->session().updFileValid, 0);
        EXPECT_TRUE (component->session().updFileBytes.empty());

        // With an invalid file the watcher does not report the device: after OK, not connected.
        pressOk();
        EXPECT_EQ (component->session().sequence.load(), zeq::seqNotConnected);
        EXPECT_TRUE (shownText().removeCharacters (" ").contains ("errorintheupdatefile")) << shownText();
        EXPECT_FALSE (component->actionButton->isVisible());
        click (*component->actionButton);
        pumpPending();
        EXPECT_FALSE (component->session().workerRunning());
        EXPECT_EQ (host->outputReportCount(), 0u);
        EXPECT_TRUE (device->report().packets.empty());
    }
};

TEST_F (ControllerSigning, UnsignedFileIsTheUpdateFileError)
{
    writeUpdate (sectionsOfLengths (lengths));
    expectRefused ("missing or unreadable");
}

// Another file with valid CRCs in place of the signed one: what is sent must be what was signed.
TEST_F (ControllerSigning, ReplacedFileIsTheUpdateFileError)
{
    writeUpdate (sectionsOfLengths (lengths));
    signUpdateFile (updateFile());
    auto other = sectionsOfLengths (lengths);
    other[2].data[7] ^= 0x10;
    writeUpdate (other);
    expectRefused ("the signature does not match the file");
}

TEST_F (ControllerSigning, SignedFileUpdatesTheDevice)
{
    writeUpdate (sectionsOfLengths (lengths));
    signUpdateFile (updateFile());
    auto device = plugDevice();
    ::testing::internal::CaptureStderr();
    createComponent();
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ (component->session().updFileValid, 1);

    EXPECT_EQ (runUpdate(), zeq::seqComplete);
    EXPECT_TRUE (device->report().accepted());
}

} // namespace zeq::apptest
