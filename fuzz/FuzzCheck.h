// A check inside a fuzz target: a broken promise ends the run like a crash, with the condition
// printed, so libFuzzer keeps the input as an artifact.
#pragma once

#include <cstdio>
#include <cstdlib>

#define ZEQ_FUZZ_CHECK(condition)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! (condition))                                                                                             \
        {                                                                                                              \
            std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
