// The public keys this build trusts, chosen when it is built (CMake option ZEQ_TRUSTED_KEYS, a list
// of minisign public key files; cmake/TrustedKeys.cmake).
//
// The key files' texts are generated into a source file of the build tree that defines
// embeddedKeyFiles(). The program's one comes from the library zeq_trusted_keys, which zeq_core
// links; a test program that needs keys of its own compiles its own generated file into itself,
// and the linker then never takes the library's (an archive member is only pulled in for a symbol
// still undefined).
#pragma once

#include "signature/Minisign.h"

#include <string>
#include <vector>

namespace zeq::signature
{

/** The texts of the embedded public key files, in the order given to the build; empty when the
    build trusts no key. Defined in the generated source. Any thread. */
std::vector<std::string> embeddedKeyFiles();

/** The embedded keys, parsed once (thread-safe) and kept for the process's lifetime. A key text
    that does not parse (the build checks them, so only a broken build has one) becomes a key that
    verifies nothing, so that the list stays non-empty and signatures are still asked for. */
const std::vector<PublicKey>& trustedKeys();

} // namespace zeq::signature
