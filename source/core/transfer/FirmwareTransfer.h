// The firmware transfer: streams the seven sections of a validated update file to the device.
//
// The algorithm knows nothing of threads, windows or USB. It talks to its surroundings only
// through TransferLink, which the updater's controller implements over its device controller,
// reply buffer and reply event, and which tests implement with a scripted fake device.
#pragma once

#include "UpdateFile.h"
#include "transfer/TransferObserver.h"
#include "transfer/TransferProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeq::transfer
{

/** What one read of the update file found (TransferLink::readUpdateFile). */
struct FileRead
{
    enum class Outcome
    {
        read,           ///< count bytes were read: fewer than asked where the file ends
        unreadable,     ///< the file is missing, or could not be opened or read
        notRegularFile, ///< the path names no regular file now (a FIFO, a device, a folder): a changed file
        stopped         ///< the transfer is to stop (a quit): nothing was read, and the comparison ends
    };

    Outcome outcome = Outcome::read;
    std::uint32_t count = 0; ///< read: the bytes read
};

/** What the transfer needs from its surroundings.

    runFirmwareTransfer calls every member on its own (the worker) thread, one call at a time, in
    the order of the protocol; it takes no lock and keeps no reference to the link after it
    returns. The link must outlive the call. An implementation may block only in exchange() and
    pause() (and in readUpdateFile for as long as a regular file's read takes). */
struct TransferLink
{
    virtual ~TransferLink() = default;

    /** Sends one packet of packetSize bytes (valid only during the call) and waits at most
        timeoutMs for the device's next reply. Returns answered = false on a time-out. A wait that
        is woken with a cleared reply buffer (device found or gone, quit) returns answered = true
        with code 0, which the transfer treats as a declined section or a failure.
        To end the transfer early (a quit while it runs), answer every further exchange at once
        with answered = false: the transfer then ends in failure after at most two more
        exchanges (a finish request follows a failure inside the section loop) and no waiting
        beyond those calls. */
    virtual Reply exchange (const std::uint8_t* packet, int timeoutMs) = 0;

    /** Sets the value the progress bar shows, 0.0 to 1.0 for device figures up to 100 %. The
        value is the device's own percentage / 100 and is not clamped here. Written as one whole
        double; the bar reads it on the GUI thread. */
    virtual void setProgress (double value) = 0;

    /** Pauses the worker for ms milliseconds between finish polls; may return early when the
        worker is asked to stop. */
    virtual void pause (int ms) = 0;

    /** Reads up to length bytes of the update file as it is now, from offset, into dst (opening
        the file, positioning, reading and closing it), so that the transfer can compare it with
        the bytes it was given; readUpdateFileRange does that. Must not wait for anything but the
        read of a regular file (a FIFO put in the file's place must not hold it). Answers stopped,
        reading nothing, once the transfer is to stop (the condition under which exchange answers
        at once): the transfer then sends nothing more. dst may be null when length is 0. */
    virtual FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) = 0;
};

/** Runs one firmware transfer, start to end, on the calling (worker) thread.

    What goes to the device is only ever taken from checkedFile, the bytes of the update file that
    passed validation (their version, total length and section table are updVersion,
    updTotalLength and table). The file itself is read again only to compare it with them: a file
    replaced or changed after it was checked ends the update before anything of it is sent.

    1. setProgress(0.0).
    2. updTotalLength of 0 or less, or checkedFile shorter than the table says: nothing is sent;
       failure.
    3. The file must still hold checkedFile, no more and no less, and be a regular file; else
       nothing is sent: failure.
    4. The start packet (10000 ms); no reply or not 0xF8: failure, nothing more is sent.
    5. Sections 1..7: the file's section (header, data and CRC) must still be as checked, else the
       remaining sections are abandoned before the section's request. A section request (10000
       ms); any code but 0xF9 declines the section (no data). An accepted section is sent in whole
       1024-byte blocks, the last one padded with 0xFF (2000 ms each; 0xF9 for every block but the
       last, 0xFB for the last of sections 1..6, 0xFE for the last of section 7). Before each block
       the progress is set to the device's percentage from the previous accepted block / 100. No
       reply to a section request or a wrong or missing block reply abandons the remaining
       sections.
    6. The finish request (10000 ms), also after a failure in step 5, repeated after a 100 ms pause
       while the device answers 0xF7; each 0xF7 or 0xFC sets the progress to byte 1 / 100 and is
       followed by the pause.
    7. Success when 0xFC ended a transfer without any failure before, else failure.

    A comparison that the link answers with stopped ends there as the step's exchange would after
    a stop: a noReply failure (timeoutMs 0) at the step that was next; at a section, the finish
    request then follows as after any failure there.

    observer, when given, hears every step and the first failure. Returns true on success, false
    on failure: what that means for the screen is the caller's (the update session's). Nothing
    given is written to. */
bool runFirmwareTransfer (TransferLink& link, int updVersion, int updTotalLength, const SectionTable& table,
                          const std::vector<std::uint8_t>& checkedFile, TransferObserver* observer = nullptr);

/** Reads up to length bytes at offset from the file at utf8Path into dst: the file-reading half of
    TransferLink::readUpdateFile. Opens the file for the call (platform::RegularFile: without
    waiting) and closes it before returning. notRegularFile when the path names anything but a
    regular file, unreadable when it names nothing or the file cannot be opened or read; else the
    bytes read (fewer where the file ends). Never stopped. Reentrant; any thread. */
FileRead readUpdateFileRange (const std::string& utf8Path, std::uint64_t offset, std::uint32_t length,
                              std::uint8_t* dst);

/** The same as readUpdateFileRange for a file held in memory (bytes): what TransferLink::
    readUpdateFile answers where the update file is a buffer (the emulated setups of tests and
    benchmarks). Always read. */
FileRead readBytesRange (const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint32_t length,
                         std::uint8_t* dst);

} // namespace zeq::transfer
