#include "TxtLoader.h"

#include "Binary.h"
#include "locale/PreferredLanguages.h"

#include <cstring>

TxtLoader* TxtLoader::m_pinstance = nullptr;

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
void TxtLoader::Load (const char* const* text, const int* length, FlgTable section,
                      juce::String* table, int max)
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
            case '#':
                continue;

            case ':':
                if (std::strstr (line, "EOF") != nullptr)
                    return;

                if (std::strstr (line, "FONT_MAC") != nullptr)   current = FLG_FONT_MAC;
                else if (std::strstr (line, "LANG") != nullptr)  current = FLG_LANG;
                else if (std::strstr (line, "STR") != nullptr)   current = FLG_STR;
                else                                             current = FLG_NONE;
                continue;

            default:
                if (current == section && count < max)
                {
                    Read (line, entry);
                    table[count] = juce::String::fromUTF8 (entry);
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
                const char replacement = next == 'r'  ? '\r'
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
