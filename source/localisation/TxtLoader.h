// Every text the updater shows: the language names, the font of each language and the messages of
// the current language, parsed from the embedded text resources.
#pragma once

#include "Table.h"
#include "screens/TextId.h"

#include <string>
#include <vector>

/** Section of a text resource, named by its marker line. */
enum FlgTable
{
    FLG_NONE = 0,     ///< before the first marker, or after an unrecognised one (":FONT_WIN")
    FLG_FONT_MAC = 2, ///< ":FONT_MAC": the font name of each language
    FLG_LANG = 3,     ///< ":LANG": the display name of each language
    FLG_STR = 4       ///< ":STR": the messages of one language
};

/** Holds the twelve language names and font names and the messages of the current language (one
    per zeq::TextId).

    Text resource format: UTF-8; the first line holds only the byte order mark. Lines end with
    CR LF (LF alone or CR alone throughout also work). A line starting with "#" is a comment, one
    starting with ":" a section marker (":STR", ":LANG", ":FONT_MAC", ":EOF" ends the text), any
    other non-empty line carries one entry between double quotes, with the escapes \r \n \t \" \\.

    A singleton: createInstance / getInstance / releaseInstance. Used on the GUI thread only; it
    takes no lock. The references returned by the getters stay valid for the instance's life; the
    text behind a getString reference changes when the locale changes.
*/
class TxtLoader
{
public:
    static constexpr int kStringCount = zeq::textIdCount; ///< messages per language, ids 0 to kStringCount - 1
    static constexpr int kLineSize = 2048;                ///< line buffer; a line keeps at most 2047 bytes

    /** Creates the instance unless it exists: loads the fonts and names, picks the start language
        from the user's preferred languages and loads its messages. */
    static void createInstance();

    /** The instance, created first when there is none. */
    static TxtLoader* getInstance();

    /** Deletes the instance, if any. A later getInstance builds a new one. */
    static void releaseInstance();

    /** Font name of the current language; empty while no language is loaded. */
    const juce::String& getFont() const;

    /** Font name of language index (0 to 11); empty for any other index. */
    const juce::String& getFont (unsigned index) const;

    /** Display name of language index (0 to 11), in its own language; empty for any other index. */
    const juce::String& getLang (unsigned index) const;

    /** Message id (0 to kStringCount - 1) of the current language; empty for any other id. */
    const juce::String& getString (unsigned id) const;

    /** The message id of the current language. */
    const juce::String& getString (zeq::TextId id) const { return getString (zeq::indexOf (id)); }

    /** Switches the messages to language index (0 to 11); nothing when it is the current one.
        Ids the new text lacks keep the previous language's messages. */
    void setLocale (unsigned index);

    /** Offers every language (m_available) and returns the start language: the first of the
        user's preferred languages that names one of the twelve, else 0 (English). */
    int chkLocale();

    /** The locale index that a list of preferred-language identifiers selects, most preferred
        first: the first identifier equal, ignoring case, to "pt-pt" (Portuguese, 7) or to a code of
        langList; 0 when none is. Identifiers longer than 15 characters or not ASCII match nothing.
        Pure; any thread. */
    static int matchLocale (const std::vector<std::string>& identifiers);

    /** Parses the *length bytes at *text (no terminating zero needed) and stores the entries of
        section into table[0 .. max-1] in file order. Slots beyond the section's last entry keep
        their value; entries beyond max are ignored. Stops at an ":EOF" marker or at the end of the
        text. Pure apart from table; any thread. */
    static void Load (const char* const* text, const int* length, FlgTable section, juce::String* table, int max);

    /** Writes the entry of one zero-terminated data line into out, zero-terminated: the bytes
        after the first double quote up to the next unescaped double quote or the line's end, with
        escapes resolved. out must hold as many bytes as line (the output is never longer). A line
        without a double quote gives an empty entry. */
    static void Read (const char* line, char* out);

    virtual ~TxtLoader();

    int m_locale = -1;                 ///< current locale index; -1 until the first message load
    bool m_available[kLocaleCount] {}; ///< per locale index: offered in the language box

    static TxtLoader* m_pinstance; ///< the one instance, or null

private:
    TxtLoader();

    juce::String m_empty;                ///< always empty: the answer out of range
    juce::String m_font[kLocaleCount];   ///< ":FONT_MAC" of language.txt
    juce::String m_lang[kLocaleCount];   ///< ":LANG" of language.txt
    juce::String m_string[kStringCount]; ///< ":STR" of the current language

    TxtLoader (const TxtLoader&) = delete;
    TxtLoader& operator= (const TxtLoader&) = delete;
};
