// The one rule by which the updater's window and zequpd accept an update file: valid in form and
// CRC (UpdateFile.h) with a header version above 000 and some section data, and, in a build that
// trusts keys, with a detached minisign signature beside it (<file>.minisig) that a trusted key
// made over exactly the bytes that passed validation: the bytes kept to be sent. Both files are read
// as regular files only, with a bound (platform::RegularFile), so that no path hangs the check.
// The words for why a file is refused are here too, so that the window and zequpd say the same.
//
// Pure apart from reading the two files: safe from any thread.
#pragma once

#include "UpdateFile.h"
#include "signature/SignatureCheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeq
{

/** Everything the check of one update file found. */
struct UpdateFileCheck
{
    platform::FileStatus fileStatus = platform::FileStatus::missing; ///< whether the update file could be read
    bool valid = false;              ///< the file may be sent: form, CRCs, version, data and signature
    int version = -1;                ///< the header version (-1 before a whole header was read)
    int totalLength = 0;             ///< validation's result: the section data length; 0 when invalid in form
    SectionTable table;              ///< as validation filled it
    UpdateFileProblem problem;       ///< where validation stopped, when it did
    signature::Verdict signature;    ///< checked only for a file valid in form in a build with keys
    std::vector<std::uint8_t> bytes; ///< the checked bytes: the only bytes to send; empty unless valid

    /** The update file could be opened and read (valid or not). */
    bool readable() const { return fileStatus == platform::FileStatus::ok; }

    /** Valid in form (and version and data) but refused for its signature. */
    bool refusedForSignature() const { return ! valid && signature.state == signature::Verdict::State::refused; }
};

/** The signature file's path for an update file's: path + ".minisig". */
std::string signaturePathFor (const std::string& path);

/** Whether validation's outcome (UpdateFile.h) lets the file be sent: a header version above 000
    and some section data. */
inline bool acceptedInForm (int version, int result)
{
    return version > 0 && result > 0;
}

/** Checks the update file at path, whose sections must begin with the 8 bytes at tag (the model
    tag "ZEQ-470 "), against keys (the build's: see signature::trustedKeys(); an empty list asks
    for no signature). The signature file is read only for a file accepted in form, only when it
    is a regular file, and only up to signature::fileLimit bytes. */
UpdateFileCheck checkUpdateFile (const std::string& path, const unsigned char* tag,
                                 const std::vector<signature::PublicKey>& keys);

/** As above with the model tag "ZEQ-470 ". */
UpdateFileCheck checkUpdateFile (const std::string& path, const std::vector<signature::PublicKey>& keys);

/** One line on a signature refusal, with the files' names without their folders:
    "ZEQ470UP.upd: no signature from a trusted key (ZEQ470UP.upd.minisig: <reason>)". */
std::string signatureRefusalText (const std::string& path, const signature::Verdict& verdict);

/** Why a file could not be read, in words: "not found", "not readable", "not a regular file",
    "too large" ("" for ok). */
const char* fileStatusText (platform::FileStatus status);

/** Why a file that was read is not a valid update file in form (version and result as
    validateUpdateFile returned them, problem as it filled it), e.g. "section 3: CRC does not
    match the data". */
std::string invalidReason (int version, int result, const UpdateFileProblem& problem);

/** Why the checked update file at path may not be sent, as one line that names path as given:
    "<path>: <reason>", the reason being why it could not be read (fileStatusText), why it is
    invalid in form (invalidReason), or, for one refused for its signature, "no signature from a
    trusted key (<file name>.minisig: <reason>)". For a check that is not valid. */
std::string updateFileRefusalText (const std::string& path, const UpdateFileCheck& check);

} // namespace zeq
