// A minisign key pair made at test time (minisign -G -W, no password) in a test's folder, and
// signatures made with it: the tests of zequpd in a build that trusts keys.
#pragma once

#include "signature/Minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace zeq::tooltest
{

struct TestSigningKey
{
    std::string publicFile, secretFile;
    signature::PublicKey key;

    /** Makes the pair <folder>/<name>.pub and .key; fails the test when minisign cannot. */
    TestSigningKey (const std::string& folder, const std::string& name)
        : publicFile (folder + "/" + name + ".pub"),
          secretFile (folder + "/" + name + ".key")
    {
        const auto command = std::string (ZEQ_TEST_MINISIGN) + " -G -f -W -p '" + publicFile + "' -s '" + secretFile
                             + "' >/dev/null";
        EXPECT_EQ (std::system (command.c_str()), 0) << command;
        std::ifstream in (publicFile, std::ios::binary);
        const std::string text { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
        EXPECT_EQ (signature::parsePublicKey (text, key), "");
    }

    /** Writes <file>.minisig with the trusted comment given. */
    void sign (const std::string& file, const std::string& trustedComment = "ZEQ-470 firmware 1.23") const
    {
        const auto command = std::string (ZEQ_TEST_MINISIGN) + " -S -s '" + secretFile + "' -t '" + trustedComment
                             + "' -m '" + file + "' >/dev/null";
        EXPECT_EQ (std::system (command.c_str()), 0) << command;
    }
};

} // namespace zeq::tooltest
