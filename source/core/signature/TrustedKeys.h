// The public keys this build trusts, chosen when it is built (CMake option ZEQ_TRUSTED_KEYS, a list
// of minisign public key files; cmake/TrustedKeys.cmake).
//
// The build reads the key files with the same parser as the program (signature/Minisign.h; a key
// file it refuses fails the build) and generates, from the keys it read, a source file of the build
// tree that defines embeddedKeys(). The program's one comes from the library zeq_trusted_keys,
// which zeq_core links; a test program that needs keys of its own compiles its own generated file
// into itself, and the linker then never takes the library's (an archive member is only pulled in
// for a symbol still undefined).
#pragma once

#include "signature/Minisign.h"

#include <vector>

namespace zeq::signature
{

/** The embedded keys, as the build's parser read them, in the order given to the build; empty when
    the build trusts no key. Defined in the generated source. Any thread. */
std::vector<PublicKey> embeddedKeys();

/** The embedded keys, made once (thread-safe) and kept for the process's lifetime. */
const std::vector<PublicKey>& trustedKeys();

} // namespace zeq::signature
