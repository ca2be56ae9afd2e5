// The tables through which the loaders reach the embedded resources.
#pragma once

#include <juce_core/juce_core.h>

/** Number of languages; the locale index runs from 0 to 11. */
constexpr int kLocaleCount = 12;

/** One embedded resource: the address of its pointer variable and the address of its length
    constant (see Binary.h). The text is at *pointer and is *length bytes long. */
struct ResourceRow
{
    const char* const* pointer;
    const int* length;
};

/** A language code ("en", "zh-Hans") as the user's preferred languages name it. */
struct LangList
{
    /** Builds the code from a wide-character literal. */
    explicit LangList (const wchar_t* codeText)
        : code (codeText)
    {
    }
    ~LangList() = default;

    juce::String code;
};

/** The twelve language texts in locale-index order (english.txt ... japanese.txt). Constant. */
extern const ResourceRow textList[kLocaleCount];

/** The images; row 0 is warning.png. Constant. */
extern const ResourceRow imageList[1];

/** The language codes in locale-index order. Built during static initialisation, destroyed after
    main returns; read-only afterwards, so any thread may read it. */
extern LangList langList[kLocaleCount];

/** The only way readers reach the three tables. The tables do no range checks: pass locale
    indexes 0 to 11 and image index 0 only. */
extern const ResourceRow* const ptextList;
extern const ResourceRow* const pimageList;
extern LangList* const plangList;
