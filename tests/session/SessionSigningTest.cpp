// The session in a build that trusts a key (made with minisign when this test was built; its
// generated TrustedKeys.cpp is compiled into this program): an update file without a good
// signature from that key is refused with the reason, the view shows the update-file error and
// nothing is sent; a signed file updates the emulated device.
#include "SessionHarness.h"

#include <cstdlib>

namespace zeq::sessiontest
{
namespace
{
const std::array<std::size_t, 7> lengths { 1, 0, 1024, 1025, 0, 0, 1 };

/** Signs the update file with the test's key. */
void signUpdateFile (const juce::File& file)
{
    const std::string command = std::string (ZEQ_TEST_MINISIGN) + " -S -s " + ZEQ_TEST_SIGNING_KEY
                                + " -t 'ZEQ-470 firmware 1.23' -m '" + file.getFullPathName().toStdString()
                                + "' >/dev/null";
    ASSERT_EQ (std::system (command.c_str()), 0);
}
} // namespace

class SessionSigning : public SessionTest
{
protected:
    /** Makes the session with the file as prepared, shows the next screen and checks that the
        file was refused for reason, with the update-file error screen and nothing sent. */
    void expectRefused (const std::string& reason)
    {
        auto device = plugDevice();
        createSession();
        EXPECT_EQ (refusal,
                   updateFilePath() + ": no signature from a trusted key (ZEQ470UP.upd.minisig: " + reason + ")");
        EXPECT_EQ (session->updFileValid, 0);
        EXPECT_TRUE (session->updFileBytes.empty());

        // With an invalid file the watcher does not report the device: after OK, not connected.
        proceed();
        EXPECT_EQ (shown().sequence, zeq::seqNotConnected);
        EXPECT_EQ (zeq::screenFor (shown().state()), zeq::Screen::updateFileError);
        EXPECT_FALSE (session->start());
        pumpPending();
        EXPECT_FALSE (session->workerStarted());
        EXPECT_EQ (host->outputReportCount(), 0u);
        EXPECT_TRUE (device->report().packets.empty());
    }
};

TEST_F (SessionSigning, UnsignedFileIsTheUpdateFileError)
{
    writeUpdate (sectionsOfLengths (lengths));
    expectRefused ("missing or unreadable");
}

// Another file with valid CRCs in place of the signed one: what is sent must be what was signed.
TEST_F (SessionSigning, ReplacedFileIsTheUpdateFileError)
{
    writeUpdate (sectionsOfLengths (lengths));
    signUpdateFile (updateFile());
    auto other = sectionsOfLengths (lengths);
    other[2].data[7] ^= 0x10;
    writeUpdate (other);
    expectRefused ("the signature does not match the file");
}

TEST_F (SessionSigning, SignedFileUpdatesTheDevice)
{
    writeUpdate (sectionsOfLengths (lengths));
    signUpdateFile (updateFile());
    auto device = plugDevice();
    createSession();
    EXPECT_EQ (refusal, "");
    ASSERT_EQ (session->updFileValid, 1);

    EXPECT_EQ (runUpdate(), zeq::seqComplete);
    EXPECT_TRUE (device->report().accepted());
}

} // namespace zeq::sessiontest
