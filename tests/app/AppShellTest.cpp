/*
 * Tests three parts of the application shell: finding the application file from an executable
 * path, formatting UTF-8 text, and the update-file check made as MainComponent is built. The
 * component tests share a fixture that installs an empty simulated HID host before the body runs.
 * They write a small image from sampleUpdate to disk, construct a component and read the outcome
 * from its session at once, so the file must be in place before construction.
 */
#include "FileLocations.h"
#include "Formatted.h"
#include "MainComponent.h"
#include "SessionHarness.h"
#include "UpdateFileWriter.h"
#include "hid/HidHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h> // getpid

namespace
{

juce::File besideExecutable (const juce::String& name)
{
    return getExecutableFile().getParentDirectory().getChildFile (name);
}

/** Writes bytes beside the test executable for the life of the object. */
struct FileBesideExecutable
{
    FileBesideExecutable (const juce::String& name, const std::vector<std::uint8_t>& bytes)
        : file (besideExecutable (name))
    {
        file.replaceWithData (bytes.data(), bytes.size());
    }
    // Removal here keeps the file from being found by a component built after the object's scope
    // ends.
    ~FileBesideExecutable() { file.deleteFile(); }
    juce::File file;
};

/** The screen's session sees an empty simulated host, not the machine's devices. */
class CheckUpd : public ::testing::Test
{
protected:
    void SetUp() override { zeq::platform::installHidHost (std::make_shared<zeq::emulator::SimulatedHidHost>()); }
    // Runs after the test body, so the components built there are already destroyed when the host
    // is taken away.
    void TearDown() override { zeq::platform::installHidHost (nullptr); }
};

// Builds an image whose sections differ in length, content and version, so that mixed-up table
// entries show in the checks.
std::vector<std::uint8_t> sampleUpdate (const char* version)
{
    std::array<zeq::SectionSource, zeq::upd::sectionCount> sections;
    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        // The extra 1 keeps section 0 from being empty: lengths run 1, 101, 201 and so on up to
        // 601 for section 6.
        sections[k].data.assign (100 * k + 1, static_cast<std::uint8_t> (k));
        sections[k].version = static_cast<std::uint16_t> (0x0100 + k);
        sections[k].flag = k == 2;
    }
    return zeq::buildUpdateImage (version, sections);
}
} // namespace

TEST (FileLocations, BundleRuleIgnoresCase)
{
    EXPECT_EQ (applicationFileFor (juce::File ("/Apps/Up.app/Contents/MacOS/Up")), juce::File ("/Apps/Up.app"));
    EXPECT_EQ (applicationFileFor (juce::File ("/Apps/Up.app/contents/macos/Up")), juce::File ("/Apps/Up.app"));
    // Without a Contents/MacOS pair above it, the executable itself is the application file.
    EXPECT_EQ (applicationFileFor (juce::File ("/opt/up/bin/Up")), juce::File ("/opt/up/bin/Up"));
}

TEST (Formatted, FormatsUtf8)
{
    // The doubled percent sign must collapse even when no arguments follow.
    EXPECT_EQ (formatted ("no conversion %%"), "no conversion %");
    EXPECT_EQ (formatted ("plain"), "plain");
    EXPECT_EQ (formatted ("Ver. %d.%02d", 123 / 100, 123 % 100), "Ver. 1.23");
    // The %02d keeps the leading zero: 5 gives 0 and 5, shown as 0.05 and not 0.5.
    EXPECT_EQ (formatted ("Ver. %d.%02d", 5 / 100, 5 % 100), "Ver. 0.05");

    const juce::String russian = juce::CharPointer_UTF8 (
        "\xd0\x92\xd0\xb0\xd1\x88 %s \xd0\xbd\xd0\xb5 \xd0\xbf\xd0\xbe\xd0\xb4\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87\xd1\x91\xd0\xbd.");
    const juce::String device = juce::CharPointer_UTF8 ("ZEQ-470 \xe8\xa3\x85\xe7\xbd\xae");
    // The %s conversion takes a plain char pointer, hence getAddress.
    EXPECT_EQ (formatted (russian.toUTF8(), device.toUTF8().getAddress()), russian.replace ("%s", device));

    const std::string longText (10000, 'x');
    // 10000 characters plus the exclamation mark; a result cut to a smaller buffer would come out
    // shorter.
    EXPECT_EQ (formatted ("%s!", longText.c_str()).length(), 10001);
}

// The one test of the program's own place for the update file: the screen made without a path
// looks beside the executable (and only this test puts a file there).
TEST_F (CheckUpd, TheScreenChecksTheFileBesideTheExecutable)
{
    {
        // Declared before the component, so it outlives it; both are gone at the closing brace,
        // which sets up the missing-file check below.
        FileBesideExecutable file (zeq::upd::fileName, sampleUpdate ("123"));
        MainComponent component;
        const auto& session = component.session();
        EXPECT_EQ (session.updFileValid, 1);
        EXPECT_EQ (session.updVersion, 123);
        EXPECT_EQ (session.updTotalLength, static_cast<int> (file.file.getSize()) - 302);
        EXPECT_EQ (session.sectionTable.sectionLength[6], 601u);
        EXPECT_EQ (session.sectionTable.sectionFlag[2], 1);
    }

    MainComponent component;
    EXPECT_EQ (component.session().updFileValid, 0) << "missing file";
    EXPECT_EQ (component.session().updVersion, -1);
}

TEST_F (CheckUpd, ConstructorDecidesValidity)
{
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int valid, version;
    } cases[] = {
        { "valid", sampleUpdate ("123"), 1, 123 },
        { "version 000", sampleUpdate ("000"), 0, -1 },
        { "cut short",
          [] {
              auto f = sampleUpdate ("123");
              // One byte short is enough to refuse the whole file: the version reads -1 although
              // the header digits are still 123.
              f.pop_back();
              return f;
          }(),
          0, -1 },
    };

    const zeq::sessiontest::TestFolder folder;
    ASSERT_TRUE (folder.created());
    const auto file = folder.file().getChildFile (zeq::upd::fileName);
    for (const auto& c : cases)
    {
        // Each case overwrites the same path before its component is built.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        MainComponent component (file.getFullPathName().toStdString());
        EXPECT_EQ (component.session().updFileValid, c.valid) << c.name;
        EXPECT_EQ (component.session().updVersion, c.version) << c.name;
        // A refused file leaves the total at 0; a valid one counts 302 bytes fewer than the file
        // holds.
        EXPECT_EQ (component.session().updTotalLength, c.valid ? static_cast<int> (c.bytes.size()) - 302 : 0) << c.name;
        EXPECT_EQ (component.getWidth(), 400);
        EXPECT_EQ (component.getHeight(), 150);
    }

    ASSERT_TRUE (file.deleteFile());
    MainComponent withoutFile (file.getFullPathName().toStdString());
    EXPECT_EQ (withoutFile.session().updFileValid, 0);
    EXPECT_EQ (withoutFile.session().updVersion, -1);
}
