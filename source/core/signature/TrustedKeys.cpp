#include "signature/TrustedKeys.h"

namespace zeq::signature
{

const std::vector<PublicKey>& trustedKeys()
{
    static const std::vector<PublicKey> keys = []
    {
        std::vector<PublicKey> parsed;
        for (const auto& text : embeddedKeyFiles())
        {
            PublicKey key;
            if (! parsePublicKey (text, key).empty())
                key = PublicKey {}; // fails closed: an all-zero key verifies no signature
            parsed.push_back (key);
        }
        return parsed;
    }();
    return keys;
}

} // namespace zeq::signature
