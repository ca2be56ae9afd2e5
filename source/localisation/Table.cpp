/*
 * Defines the tables that turn a locale or image index into embedded data or a language code. A
 * locale index chosen by matching a code in langList is then used to pick the text in textList, so
 * both must keep the same order.
 */
#include "Table.h"

#include "Binary.h"

// Rows hold addresses of the pointer and length variables, not their values, so the table needs no
// code run at start-up.
const ResourceRow textList[kLocaleCount] = {
    { &english_txt_pointer, &english_txt_length },
    { &french_txt_pointer, &french_txt_length },
    { &german_txt_pointer, &german_txt_length },
    { &spanish_txt_pointer, &spanish_txt_length },
    { &italian_txt_pointer, &italian_txt_length },
    { &dutch_txt_pointer, &dutch_txt_length },
    { &russian_txt_pointer, &russian_txt_length },
    { &portuguese_txt_pointer, &portuguese_txt_length },
    { &simplified_chinese_txt_pointer, &simplified_chinese_txt_length },
    { &traditional_chinese_txt_pointer, &traditional_chinese_txt_length },
    { &korean_txt_pointer, &korean_txt_length },
    { &japanese_txt_pointer, &japanese_txt_length },
};

const ResourceRow imageList[1] = {
    { &warning_png_pointer, &warning_png_length },
};

// "pt" must stay at index 7, which TxtLoader::matchLocale returns directly for "pt-pt".
LangList langList[kLocaleCount] = {
    LangList (L"en"),      LangList (L"fr"),      LangList (L"de"), LangList (L"es"),
    LangList (L"it"),      LangList (L"nl"),      LangList (L"ru"), LangList (L"pt"),
    LangList (L"zh-Hans"), LangList (L"zh-Hant"), LangList (L"ko"), LangList (L"ja"),
};

const ResourceRow* const ptextList = textList;
const ResourceRow* const pimageList = imageList;
LangList* const plangList = langList;
