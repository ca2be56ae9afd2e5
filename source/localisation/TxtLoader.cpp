#include "TxtLoader.h"

#include "Binary.h"
#include "locale/PreferredLanguages.h"

#include <cstring>
#include <string>

TxtLoader* TxtLoader::m_pinstance = nullptr;

namespace
{
/** Length of the well-formed UTF-8 sequence (RFC 3629: no overlong forms, no surrogates, nothing
    above U+10FFFF) that starts at s, or 0 when none starts there. s is zero-terminated. */
int wellFormedSequenceLength (const unsigned char* s)
{
    const unsigned char b = s[0];
    if (b < 0x80)
        return 1;

    auto continuation = [s] (int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return s[i] >= low && s[i] <= high;
    };

    if (b >= 0xC2 && b <= 0xDF)
        return continuation (1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF)
    {
        const bool second = b == 0xE0   ? continuation (1, 0xA0)
                            : b == 0xED ? continuation (1, 0x80, 0x9F)
                                        : continuation (1);
        return second && continuation (2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4)
    {
        const bool second = b == 0xF0   ? continuation (1, 0x90)
                            : b == 0xF4 ? continuation (1, 0x80, 0x8F)
                                        : continuation (1);
        return second && continuation (2) && continuation (3) ? 4 : 0;
    }
    return 0;
}

/** The zero-terminated UTF-8 text of an entry as a toolkit string. Text that is not well-formed
    UTF-8 is not handed to the toolkit as it stands (String::fromUTF8 sizes the string by decoding
    it and then copies the raw bytes, so a malformed sequence can make it write past what it
    allocated): each byte that starts no well-formed sequence becomes U+FFFD. Well-formed text,
    which every embedded resource is, passes unchanged. */
juce::String stringFromEntry (const char* entry)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (entry);
    std::string clean;
    bool changed = false;

    for (std::size_t i = 0; bytes[i] != 0;)
    {
        const int n = wellFormedSequenceLength (bytes + i);
        if (n == 0)
        {
            clean += "\xEF\xBF\xBD";
            changed = true;
            ++i;
            continue;
        }
        clean.append (entry + i, static_cast<std::size_t> (n));
        i += static_cast<std::size_t> (n);
    }

    return juce::String::fromUTF8 (changed ? clean.c_str() : entry);
}
} // namespace

//==============================================================================
void TxtLoader::createInstance()
{
    if (m_pinstance != nullptr)
        return;

    m_pinstance = new TxtLoader();

    const int locale = m_pinstance->chkLocale();

    if (locale != m_pinstance->m_locale)
    {
        m_pinstance->m_locale = locale;
        const ResourceRow& row = ptextList[locale];
        Load (row.pointer, row.length, FLG_STR, m_pinstance->m_string, kStringCount);
    }
}

TxtLoader* TxtLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();

    return m_pinstance;
}

void TxtLoader::releaseInstance()
{
    if (m_pinstance != nullptr)
    {
        delete m_pinstance;
        m_pinstance = nullptr;
    }
}

TxtLoader::TxtLoader()
{
    Load (&language_txt_pointer, &language_txt_length, FLG_FONT_MAC, m_font, kLocaleCount);
    Load (&language_txt_pointer, &language_txt_length, FLG_LANG, m_lang, kLocaleCount);
}

TxtLoader::~TxtLoader() = default;

//==============================================================================
const juce::String& TxtLoader::getFont() const
{
    return getFont (static_cast<unsigned> (m_locale));
}

const juce::String& TxtLoader::getFont (unsigned index) const
{
    return index < static_cast<unsigned> (kLocaleCount) ? m_font[index] : m_empty;
}

const juce::String& TxtLoader::getLang (unsigned index) const
{
    return index < static_cast<unsigned> (kLocaleCount) ? m_lang[index] : m_empty;
}

const juce::String& TxtLoader::getString (unsigned id) const
{
    return id < static_cast<unsigned> (kStringCount) ? m_string[id] : m_empty;
}

void TxtLoader::setLocale (unsigned index)
{
    if (static_cast<int> (index) == m_locale || index >= static_cast<unsigned> (kLocaleCount))
        return;

    m_locale = static_cast<int> (index);
    const ResourceRow& row = ptextList[index];
    Load (row.pointer, row.length, FLG_STR, m_string, kStringCount);
}

//==============================================================================
int TxtLoader::chkLocale()
{
    for (bool& available : m_available)
        available = true;

    return matchLocale (zeq::platform::preferredLanguages());
}

int TxtLoader::matchLocale (const std::vector<std::string>& identifiers)
{
    for (const std::string& identifier : identifiers)
    {
        // Identifiers are compared in a 16-byte ASCII buffer: longer or non-ASCII ones match nothing.
        if (identifier.empty() || identifier.size() > 15)
            continue;

        bool ascii = true;

        for (const char c : identifier)
            ascii = ascii && static_cast<unsigned char> (c) < 0x80 && c != '\0';

        if (! ascii)
            continue;

        const juce::String id (identifier.c_str());

        if (id.equalsIgnoreCase ("pt-pt"))
            return 7;

        for (int i = 0; i < kLocaleCount; ++i)
            if (id.equalsIgnoreCase (plangList[i].code))
                return i;
    }

    return 0;
}

//==============================================================================
void TxtLoader::Load (const char* const* text, const int* length, FlgTable section, juce::String* table, int max)
{
    char line[kLineSize];
    char entry[kLineSize];

    const char* const data = *text;
    const size_t size = *length > 0 ? static_cast<size_t> (*length) : 0;
    size_t position = 0;
    FlgTable current = FLG_NONE;
    int count = 0;

    while (position < size)
    {
        // Cut the next line: it ends at the later of the first CR and the first LF from here, so a
        // CR LF pair ends one line, and a text with LF alone or CR alone splits the same way.
        const char* const rest = data + position;
        const size_t restSize = size - position;
        const auto* cr = static_cast<const char*> (std::memchr (rest, '\r', restSize));
        const auto* lf = static_cast<const char*> (std::memchr (rest, '\n', restSize));

        size_t contentSize;

        if (cr == nullptr && lf == nullptr)
        {
            contentSize = restSize;
            position = size;
        }
        else
        {
            const char* end = (cr == nullptr) ? lf : (lf == nullptr ? cr : std::max (cr, lf));
            contentSize = static_cast<size_t> (end - rest);

            if (cr != nullptr && lf != nullptr && contentSize > 0)
                --contentSize;

            position += static_cast<size_t> (end - rest) + 1;
        }

        // A longer line keeps its first 2047 bytes.
        contentSize = std::min (contentSize, sizeof (line) - 1);
        std::memcpy (line, rest, contentSize);
        line[contentSize] = '\0';

        switch (line[0])
        {
            case '\0':
            case '\r':
            case '\n':
            case '#': continue;

            case ':':
                if (std::strstr (line, "EOF") != nullptr)
                    return;

                if (std::strstr (line, "FONT_MAC") != nullptr)
                    current = FLG_FONT_MAC;
                else if (std::strstr (line, "LANG") != nullptr)
                    current = FLG_LANG;
                else if (std::strstr (line, "STR") != nullptr)
                    current = FLG_STR;
                else
                    current = FLG_NONE;
                continue;

            default:
                if (current == section && count < max)
                {
                    Read (line, entry);
                    table[count] = stringFromEntry (entry);
                    ++count;
                }
                continue;
        }
    }
}

void TxtLoader::Read (const char* line, char* out)
{
    const char* in = std::strchr (line, '"');

    if (in != nullptr)
    {
        ++in;

        while (*in != '\0' && *in != '"')
        {
            if (*in == '\\')
            {
                const char next = in[1];
                const char replacement = next == 'r'    ? '\r'
                                         : next == 'n'  ? '\n'
                                         : next == 't'  ? '\t'
                                         : next == '"'  ? '"'
                                         : next == '\\' ? '\\'
                                                        : '\0';

                if (replacement != '\0')
                {
                    *out++ = replacement;
                    in += 2;
                    continue;
                }
            }

            *out++ = *in++;
        }
    }

    *out = '\0';
}
