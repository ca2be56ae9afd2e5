// printf-style formatting of UTF-8 text into a toolkit string.
#pragma once

#include <juce_core/juce_core.h>

/** Formats like vasprintf, with no length limit; the format and every %s argument are UTF-8.
    Returns the empty string when formatting fails. Stateless; any thread. */
juce::String formatted (const char* format, ...)
#if defined(__GNUC__)
    __attribute__ ((format (printf, 1, 2)))
#endif
    ;
