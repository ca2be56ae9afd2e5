// The update file on disk replaced by a FIFO after it was checked (POSIX systems): the comparison
// does not wait on the FIFO but takes it for a changed file, before the start (nothing sent) or
// before a section (nothing of it sent, the finish request follows).
#include "RecordingObserver.h"
#include "ScriptedLink.h"
#include "native/posix_GuardedFifo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

using namespace zeq;
using namespace zeq::transfer;
using namespace zeq::transfer::testing;

TEST (Transfer, AFileReplacedByAFifoIsAChangedFileAndIsNotWaitedOn)
{
    const UpdateFixture f ({ 100, 3000, 700, 0, 0, 0, 5 });
    const auto path = (std::filesystem::temp_directory_path()
                       / ("zeq-fifo-transfer-" + std::to_string (::getpid()) + ".upd"))
                          .string();

    const struct
    {
        const char* name;
        const char* replaceAfter;
        const char* labels;
        const char* failure;
    } cases[] = {
        { "before the start", "", "", "fileChanged@start" },
        { "during the transfer", "blk2.2", "start sec1 blk1.0 sec2 blk2.0 blk2.1 blk2.2 fin0", "fileChanged@sec3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::ofstream (path, std::ios::binary)
            .write (reinterpret_cast<const char*> (f.image.data()), static_cast<std::streamsize> (f.image.size()));
        std::unique_ptr<zeq::testing::GuardedFifo> fifo;
        ScriptedLink link (f);
        link.filePath = path;
        const auto replace = [&] { fifo = std::make_unique<zeq::testing::GuardedFifo> (path); };
        if (*c.replaceAfter == '\0')
            replace();
        else
            link.onPacket = [&] (const std::string& label) {
                if (label == c.replaceAfter)
                    replace();
            };
        RecordingObserver observer;

        EXPECT_FALSE (runFirmwareTransfer (link, f.version, f.total, f.table, f.image, &observer));
        EXPECT_EQ (link.labels(), c.labels);
        EXPECT_EQ (observer.failure(), c.failure);
        fifo.reset();
    }
    std::filesystem::remove (path);
}
