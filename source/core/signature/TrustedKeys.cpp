/*
 * Caches the embedded keys for shared use.
 */
#include "signature/TrustedKeys.h"

namespace zeq::signature
{

const std::vector<PublicKey>& trustedKeys()
{
    // Static, so the returned reference outlives the call.
    static const std::vector<PublicKey> keys = embeddedKeys();
    return keys;
}

} // namespace zeq::signature
