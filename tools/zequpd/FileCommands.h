// zequpd's file commands, one job each: inspect (Inspect.cpp) and verify (Verify.cpp) check an
// update file, build (Build.cpp) writes one. No toolkit, no device.
#pragma once

#include "CommandLine.h"
#include "signature/TrustedKeys.h"

#include <iosfwd>
#include <vector>

namespace zeq::tool
{

/** `zequpd inspect`: the file's validity, version, result and section table, on out (text or
    JSON); keys are the keys whose signature the file needs (none: no signature asked for).
    Returns the exit status. Any thread. */
int runInspect (const InspectOptions& options, std::ostream& out, std::ostream& err,
                const std::vector<signature::PublicKey>& keys);

/** `zequpd verify`: whether the file is valid and signed by one of buildKeys, or of the key files
    the options name instead. Returns the exit status. Any thread. */
int runVerify (const VerifyOptions& options, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& buildKeys);

/** `zequpd build`: writes the update file from seven section files, whole or not at all
    (platform/files/FileWriting.h). Returns the exit status. Any thread. */
int runBuild (const BuildOptions& options, std::ostream& out, std::ostream& err);

} // namespace zeq::tool
