// Control characters out of a line.
#include "text/controls.h"

#include <algorithm>

#include "platform/simd.h"

#include "input/unicode.h"

namespace quorvel {

namespace {

// A soft hyphen (0xAD in Windows-1252) only marks where a word may be
// hyphenated: it is not drawn.
constexpr unsigned char kSoftHyphen = 0xAD;

bool removed(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\f') || byte == 0x7F || byte == kSoftHyphen;
}

using Escape = LineState::Escape;

// The state after `byte` inside an escape sequence, as ECMA-48 and ISO 2022 frame them.
Escape withinEscape(Escape escape, unsigned char byte) {
    switch (escape) {
        case Escape::start:
            if (byte == '[') return Escape::csi;
            if (byte == ']') return Escape::osc;
            if (byte == 'P' || byte == 'X' || byte == '^' || byte == '_') return Escape::string;
            // ESC ( B, ESC ) 0, ESC # 8, ESC % G: intermediates, then a final byte.
            if (byte >= 0x20 && byte <= 0x2F) return Escape::intermediate;
            return byte == 0x1B ? Escape::start : Escape::none;
        case Escape::intermediate:
            if (byte >= 0x20 && byte <= 0x2F) return Escape::intermediate;
            if (byte == 0x1B) return Escape::start;
            return Escape::none;
        case Escape::csi:
            // Parameters and intermediates until a final byte.
            return byte >= 0x40 && byte <= 0x7E ? Escape::none : Escape::csi;
        case Escape::osc:
            if (byte == 0x07) return Escape::none;
            return byte == 0x1B ? Escape::oscEscape : Escape::osc;
        case Escape::string:
            return byte == 0x1B ? Escape::stringEscape : Escape::string;
        case Escape::oscEscape:
        case Escape::stringEscape:
            // ESC \ ends the string; an ESC followed by anything else begins a new sequence.
            return byte == '\\' ? Escape::none : withinEscape(Escape::start, byte);
        case Escape::none:
            break;
    }
    return Escape::none;
}

// The state that a C1 control decoded from Unicode text begins or ends:
// CSI, OSC, DCS, SOS, PM, APC and ST in their one-character forms.
Escape afterWideControl(Escape escape, char32_t c) {
    if (c == 0x9C) return Escape::none;
    if (escape == Escape::osc || escape == Escape::string) return escape;
    if (c == 0x9B) return Escape::csi;
    if (c == 0x9D) return Escape::osc;
    if (c == 0x90 || c == 0x98 || c == 0x9E || c == 0x9F) return Escape::string;
    return Escape::none;
}

#if defined(__SSE2__)
// The bytes removeControls takes out among 16, as a mask; with
// `lineEnds`, line feeds and carriage returns aside too.
template <bool lineEnds>
unsigned controlsIn(__m128i v) {
    const __m128i low = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xE0))), _mm_setzero_si128());
    __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\f')));
    if constexpr (lineEnds)
        kept = _mm_or_si128(kept, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
    const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kSoftHyphen))));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(kept, low), odd)));
}
#endif

#if QUORVEL_CAN_EMIT_AVX2
// The same 32 at a time, over the whole blocks of 32 from the start of `text`.
template <bool lineEnds>
__attribute__((target("avx2"))) bool controlsInBlocks(const char* text, std::size_t blocks) {
    const __m256i high = _mm256_set1_epi8(static_cast<char>(0xE0));
    const __m256i tab = _mm256_set1_epi8('\t');
    const __m256i formFeed = _mm256_set1_epi8('\f');
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    const __m256i del = _mm256_set1_epi8(0x7F);
    const __m256i softHyphen = _mm256_set1_epi8(static_cast<char>(kSoftHyphen));
    for (std::size_t block = 0; block < blocks; ++block) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * block));
        const __m256i low = _mm256_cmpeq_epi8(_mm256_and_si256(v, high), _mm256_setzero_si256());
        __m256i kept = _mm256_or_si256(_mm256_cmpeq_epi8(v, tab), _mm256_cmpeq_epi8(v, formFeed));
        if constexpr (lineEnds)
            kept = _mm256_or_si256(kept, _mm256_or_si256(_mm256_cmpeq_epi8(v, lineFeed), _mm256_cmpeq_epi8(v, carriageReturn)));
        const __m256i odd = _mm256_or_si256(_mm256_cmpeq_epi8(v, del), _mm256_cmpeq_epi8(v, softHyphen));
        if (!_mm256_testz_si256(_mm256_or_si256(_mm256_andnot_si256(kept, low), odd), _mm256_set1_epi8(-1))) return true;
    }
    return false;
}
#endif

template <bool lineEnds>
bool findControls(std::string_view text) {
    std::size_t at = 0;
#if QUORVEL_CAN_EMIT_AVX2
    if (text.size() >= 32 && processorHasAvx2()) {
        if (controlsInBlocks<lineEnds>(text.data(), text.size() / 32)) return true;
        at = text.size() & ~std::size_t{31};
    }
#endif
#if defined(__SSE2__)
    for (; at < text.size(); at += 16) {
        auto mask = controlsIn<lineEnds>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at)));
        if (text.size() - at < 16) mask &= (1u << (text.size() - at)) - 1;
        if (mask != 0) return true;
    }
    return false;
#else
    for (; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (removed(byte) && !(lineEnds && (byte == '\n' || byte == '\r'))) return true;
    }
    return false;
#endif
}

}  // namespace

bool hasControls(std::string_view text) { return findControls<false>(text); }

bool hasControlsBesideLineEnds(std::string_view text) { return findControls<true>(text); }

namespace {

template <bool kMarks>
void removeControlsWith(std::string_view part, std::span<const char32_t> wide, LineState::Escape& escape,
                        std::string& text, std::vector<char32_t>& textWide, std::vector<SgrMark>* marks) {
    text.clear();
    textWide.clear();
    std::size_t nextWide = 0;
    // The sequence being read, when it may be a rendition.
    [[maybe_unused]] std::string parameters;
    [[maybe_unused]] bool rendition = false;
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        // What a kStandIn stands for, if it stands for anything.
        const bool standsIn = c == kStandIn && nextWide < wide.size();
        const char32_t character = standsIn ? wide[nextWide++] : 0;
        [[maybe_unused]] const Escape before = escape;
        if (standsIn && isC1Control(character)) {
            escape = afterWideControl(escape, character);
        } else if (escape != Escape::none) {
            escape = withinEscape(escape, byte);
            if constexpr (kMarks) {
                if (before == Escape::csi && escape == Escape::csi) {
                    const bool allowed = (byte >= '0' && byte <= '9') || byte == ';' || byte == ':';
                    rendition = rendition && allowed && parameters.size() < kLongestSgr;
                    if (rendition) parameters.push_back(c);
                } else if (before == Escape::csi && escape == Escape::none && rendition && byte == 'm') {
                    marks->push_back({text.size(), parameters});
                }
            }
        } else if (byte == 0x1B) {
            escape = Escape::start;
        } else if (byte == '\b') {
            // Only a character of this part can be taken back.
            if (!text.empty()) {
                if (text.back() == kStandIn && !wide.empty() && !textWide.empty()) textWide.pop_back();
                text.pop_back();
            }
        } else if (!removed(byte)) {
            text.push_back(c);
            if (standsIn) textWide.push_back(character);
        }
        if constexpr (kMarks) {
            if (escape == Escape::csi && before != Escape::csi) {
                parameters.clear();
                rendition = true;
            }
        }
    }
}

}  // namespace

void removeControls(std::string_view part, std::span<const char32_t> wide, LineState::Escape& escape,
                    std::string& text, std::vector<char32_t>& textWide) {
    removeControlsWith<false>(part, wide, escape, text, textWide, nullptr);
}

void removeControls(std::string_view part, std::span<const char32_t> wide, LineState::Escape& escape,
                    std::string& text, std::vector<char32_t>& textWide, std::vector<SgrMark>& marks) {
    marks.clear();
    removeControlsWith<true>(part, wide, escape, text, textWide, &marks);
}

}  // namespace quorvel
