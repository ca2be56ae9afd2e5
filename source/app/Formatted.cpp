/*
 * Builds a toolkit string from printf-style arguments in two vsnprintf passes, through a temporary
 * heap buffer.
 */
#include "Formatted.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

juce::String formatted (const char* format, ...)
{
    va_list args;
    va_start (args, format);

    // Measure first, then format into a buffer of exactly that size (what vasprintf does).
    va_list measure;
    // Measuring consumes the list it reads, so args stays unread for the second pass.
    va_copy (measure, args);
    const int length = std::vsnprintf (nullptr, 0, format, measure);
    va_end (measure);

    juce::String result;

    if (length >= 0)
    {
        // One byte more for the terminating zero: "abc" measures 3 and needs 4.
        if (auto* buffer = static_cast<char*> (std::malloc (static_cast<size_t> (length) + 1)))
        {
            if (std::vsnprintf (buffer, static_cast<size_t> (length) + 1, format, args) == length)
                result = juce::String::fromUTF8 (buffer, length);
            std::free (buffer);
        }
    }

    va_end (args);
    return result;
}
