// The language a passage's script stands for, for a tagged document's
// readers: the script's most widely written language. Latin letters and
// characters of no one script (digits, punctuation, spaces) give none.
#pragma once

#include <cstring>
#include <string_view>

namespace quorvel {

inline std::string_view scriptLanguage(char32_t c) {
    struct Block {
        char32_t first, last;
        const char* language;
    };
    static constexpr Block kBlocks[] = {
        {0x0370, 0x03FF, "el"}, {0x0400, 0x052F, "ru"}, {0x0530, 0x058F, "hy"}, {0x0590, 0x05FF, "he"},
        {0x0600, 0x06FF, "ar"}, {0x0700, 0x074F, "syr"}, {0x0750, 0x077F, "ar"}, {0x0780, 0x07BF, "dv"},
        {0x08A0, 0x08FF, "ar"}, {0x0900, 0x097F, "hi"}, {0x0980, 0x09FF, "bn"}, {0x0A00, 0x0A7F, "pa"},
        {0x0A80, 0x0AFF, "gu"}, {0x0B00, 0x0B7F, "or"}, {0x0B80, 0x0BFF, "ta"}, {0x0C00, 0x0C7F, "te"},
        {0x0C80, 0x0CFF, "kn"}, {0x0D00, 0x0D7F, "ml"}, {0x0D80, 0x0DFF, "si"}, {0x0E00, 0x0E7F, "th"},
        {0x0E80, 0x0EFF, "lo"}, {0x0F00, 0x0FFF, "bo"}, {0x1000, 0x109F, "my"}, {0x10A0, 0x10FF, "ka"},
        {0x1100, 0x11FF, "ko"}, {0x1200, 0x139F, "am"}, {0x1780, 0x17FF, "km"}, {0x1F00, 0x1FFF, "el"},
        {0x3040, 0x30FF, "ja"}, {0x3130, 0x318F, "ko"}, {0x3400, 0x4DBF, "zh"}, {0x4E00, 0x9FFF, "zh"},
        {0xAC00, 0xD7AF, "ko"}, {0xF900, 0xFAFF, "zh"}, {0xFB1D, 0xFB4F, "he"}, {0xFB50, 0xFDFF, "ar"},
        {0xFE70, 0xFEFF, "ar"}, {0x20000, 0x3134F, "zh"},
    };
    if (c < 0x0370) return {};
    for (const Block& block : kBlocks)
        if (c >= block.first && c <= block.last) return block.language;
    return {};
}

// The language of a run of characters: the first script with a language,
// but that kana or Hangul after Chinese characters name Japanese or Korean
// (their texts hold Chinese characters too). Written NUL-padded into `to`.
template <typename Characters>
void runLanguage(const Characters& characters, char (&to)[4]) {
    std::string_view found;
    for (const char32_t c : characters) {
        const std::string_view language = scriptLanguage(c);
        if (language.empty()) continue;
        if (language == "zh") {
            if (found.empty()) found = language;
            continue;
        }
        if (found.empty() || language == "ja" || language == "ko") {
            found = language;
            break;
        }
    }
    std::memset(to, 0, sizeof to);
    if (!found.empty()) std::memcpy(to, found.data(), found.size());
}

}  // namespace quorvel
