// The firmware transfer: streams the seven sections of a validated update file to the device.
//
// The algorithm knows nothing of threads, windows or USB. It talks to its surroundings only
// through TransferLink, which the updater's controller implements over its device controller,
// reply buffer and reply event, and which tests implement with a scripted fake device.
#pragma once

#include "UpdateFile.h"
#include "controller/SequenceRules.h"
#include "transfer/TransferProtocol.h"

#include <cstdint>
#include <string>

namespace zeq::transfer
{

/** The device's answer to one packet. */
struct Reply
{
    bool answered = false;  ///< false: no reply within the time-out
    std::uint8_t code = 0;  ///< byte 0 of the reply; a cleared reply buffer reads as 0
    std::uint8_t progress = 0; ///< byte 1: the device's progress in percent
};

/** What the transfer needs from its surroundings.

    runFirmwareTransfer calls every member on its own (the worker) thread, one call at a time, in
    the order of the protocol; it takes no lock and keeps no reference to the link after it
    returns. The link must outlive the call. An implementation may block only in exchange() and
    pause(). */
struct TransferLink
{
    virtual ~TransferLink() = default;

    /** Asks the GUI thread for a sequence (zeq::seqUpdating, then seqComplete or seqError): post it
        into the controller's one-slot request under its lock and trigger the asynchronous update.
        Must not wait for the GUI thread. */
    virtual void requestSequence (int sequence) = 0;

    /** Sends one packet of packetSize bytes (valid only during the call) and waits at most
        timeoutMs for the device's next reply. Returns answered = false on a time-out. A wait that
        is woken with a cleared reply buffer (device found or gone, quit) returns answered = true
        with code 0, which the transfer treats as a declined section or a failure.
        To end the transfer early (a quit while it runs), answer every further exchange at once
        with answered = false: the transfer then ends with seqError after at most two more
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

    /** Reads length bytes of section data starting at file offset into dst (opening the update
        file, positioning, reading and closing it). Bytes the file cannot supply (a file that has
        become shorter) are left untouched; the transfer has filled dst with 0xFF beforehand.
        dst may be null when length is 0. Returns false only when the file cannot be opened. */
    virtual bool readSectionData (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) = 0;
};

/** Runs one firmware transfer, start to end, on the calling (worker) thread.

    1. requestSequence(seqUpdating), setProgress(0.0).
    2. updTotalLength of 0 or less: nothing is sent; seqError.
    3. The start packet (10000 ms); no reply or not 0xF8: seqError, nothing more is sent.
    4. Sections 1..7: a section request (10000 ms); any code but 0xF9 declines the section (no
       data). An accepted section is read from its own file offset into whole 1024-byte blocks
       padded with 0xFF and sent block by block (2000 ms each; 0xF9 for every block but the last,
       0xFB for the last of sections 1..6, 0xFE for the last of section 7). Before each block the
       progress is set to the device's percentage from the previous accepted block / 100.
       No reply to a section request, a wrong or missing block reply, or a file that cannot be
       opened (or a section too large to hold in memory) abandons the remaining sections.
    5. The finish request (10000 ms), repeated after a 100 ms pause while the device answers
       0xF7; each 0xF7 or 0xFC sets the progress to byte 1 / 100 and is followed by the pause.
    6. requestSequence(seqComplete) when 0xFC ended a transfer without any failure before,
       else requestSequence(seqError).

    Returns true exactly when it requested seqComplete. The table, version and total length are
    the results of validating the update file; they are only read. */
bool runFirmwareTransfer (TransferLink& link, int updVersion, int updTotalLength, const SectionTable& table);

/** Reads length bytes at offset from the file at utf8Path into dst: the file-reading half of
    TransferLink::readSectionData. Opens the file for the call and closes it before returning.
    A file shorter than offset + length fills only what it holds and leaves the rest of dst
    untouched. Returns false when the file cannot be opened. Reentrant; any thread. */
bool readUpdateFileRange (const std::string& utf8Path, std::uint64_t offset, std::uint32_t length, std::uint8_t* dst);

} // namespace zeq::transfer
