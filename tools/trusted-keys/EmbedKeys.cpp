// zeq_embed_keys OUTPUT.cpp [KEY.pub ...]
//
// Reads each minisign public key file with the parser the updater verifies with
// (signature/Minisign.h), so that the build trusts exactly the keys the program reads, and writes
// OUTPUT.cpp: the definition of zeq::signature::embeddedKeys() (signature/TrustedKeys.h) holding
// the key ids and keys as parsed, in the order given. A file that is missing or not a public key
// file fails with its name and the parser's reason, and OUTPUT.cpp is left as it was. OUTPUT.cpp
// is written only when its text changes, so that a build does not compile it again for nothing.
//
// Exit status: 0 written (or unchanged), 1 a key file refused or the output not written, 2 bad
// usage.
#include "signature/Minisign.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using zeq::signature::PublicKey;

bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    text.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}

template <std::size_t size>
std::string byteList (const std::array<std::uint8_t, size>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "{ ";
    for (std::size_t i = 0; i < size; ++i)
    {
        text += i == 0 ? "0x" : ", 0x";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text + " }";
}

std::string sourceOf (const std::vector<PublicKey>& keys)
{
    std::ostringstream out;
    out << "// Generated at build time by zeq_embed_keys (tools/trusted-keys) from the trusted public key\n"
           "// files, as the updater's parser read them. Do not edit.\n"
           "#include \"signature/TrustedKeys.h\"\n\n"
           "std::vector<zeq::signature::PublicKey> zeq::signature::embeddedKeys()\n{\n"
           "    return {\n";
    for (const auto& key : keys)
        out << "        // key id " << zeq::signature::keyIdText (key.id) << "\n"
            << "        { " << byteList (key.id) << ",\n"
            << "          " << byteList (key.key) << " },\n";
    out << "    };\n}\n";
    return out.str();
}

/** Writes text to path through a temporary file beside it, unless path holds it already. */
bool writeIfChanged (const std::string& path, const std::string& text)
{
    std::string current;
    if (readFile (path, current) && current == text)
        return true;
    const auto temporary = path + ".tmp";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (! out.flush())
            return false;
    }
    return std::rename (temporary.c_str(), path.c_str()) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: zeq_embed_keys OUTPUT.cpp [KEY.pub ...]\n";
        return 2;
    }

    std::vector<PublicKey> keys;
    for (int i = 2; i < argc; ++i)
    {
        const std::string path = argv[i];
        std::string text;
        if (! readFile (path, text))
        {
            std::cerr << "ZEQ_TRUSTED_KEYS: cannot read the key file " << path << "\n";
            return 1;
        }
        PublicKey key;
        if (const auto problem = zeq::signature::parsePublicKey (text, key); ! problem.empty())
        {
            std::cerr << "ZEQ_TRUSTED_KEYS: not a minisign public key file: " << path << ": " << problem << "\n";
            return 1;
        }
        keys.push_back (key);
    }

    if (! writeIfChanged (argv[1], sourceOf (keys)))
    {
        std::cerr << "zeq_embed_keys: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
