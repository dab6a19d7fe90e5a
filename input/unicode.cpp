// Byte-order marks, UTF-16 and UTF-32 checks, and decoding into Windows-1252
// with the characters it lacks kept aside.
#include "input/unicode.h"

#include <bit>
#include <cstring>

#include "input/encoding.h"

#include "platform/simd.h"

namespace quorvel {

namespace {

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0 marks the five unused bytes.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool isSurrogate(char32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

std::size_t unitSize(TextForm form) { return form == TextForm::utf16le || form == TextForm::utf16be ? 2 : 4; }

char32_t unitValue(TextForm form, const unsigned char* b) {
    switch (form) {
    case TextForm::utf16le: return static_cast<char32_t>(b[0] | (b[1] << 8));
    case TextForm::utf16be: return static_cast<char32_t>((b[0] << 8) | b[1]);
    case TextForm::utf32le:
        return static_cast<char32_t>(b[0]) | (static_cast<char32_t>(b[1]) << 8) |
               (static_cast<char32_t>(b[2]) << 16) | (static_cast<char32_t>(b[3]) << 24);
    default:
        return (static_cast<char32_t>(b[0]) << 24) | (static_cast<char32_t>(b[1]) << 16) |
               (static_cast<char32_t>(b[2]) << 8) | static_cast<char32_t>(b[3]);
    }
}

#if QUORVEL_CAN_EMIT_AVX2
// For each 8-bit mask, the places of its set bits in order: a shuffle that
// packs the bytes a mask keeps to the front.
struct PackTable {
    std::uint64_t shuffles[256];
    constexpr PackTable() : shuffles() {
        for (unsigned mask = 0; mask < 256; ++mask) {
            std::uint64_t shuffle = 0;
            int kept = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (mask & (1u << bit)) shuffle |= static_cast<std::uint64_t>(bit) << (8 * kept++);
            // The places past the kept bytes are written but never counted.
            for (; kept < 8; ++kept) shuffle |= std::uint64_t{7} << (8 * kept);
            shuffles[mask] = shuffle;
        }
    }
};
constexpr PackTable kPack;

// Writes the eight 16-bit codes of `codes` that `mask` keeps, in 32 bits, at
// `wide`, and moves it past them; writes eight places in all.
__attribute__((target("avx2,popcnt"))) inline void packCodes(__m128i codes, unsigned mask, char32_t*& wide) {
    const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.shuffles[mask])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(wide), _mm256_permutevar8x32_epi32(_mm256_cvtepu16_epi32(codes), order));
    wide += __builtin_popcount(mask);
}

// Writes the bytes of the 16 in `decoded` that `keep` keeps at `out`, in
// order, and moves it past them; writes 16 bytes in all.
__attribute__((target("avx2,popcnt"))) inline void packBytes(__m128i decoded, unsigned keep, char*& out) {
    const __m128i low = _mm_shuffle_epi8(decoded, _mm_cvtsi64_si128(static_cast<long long>(kPack.shuffles[keep & 0xFF])));
    const __m128i upper = _mm_shuffle_epi8(
        decoded, _mm_cvtsi64_si128(static_cast<long long>(kPack.shuffles[(keep >> 8) & 0xFF] + 0x0808080808080808ULL)));
    const auto lowCount = static_cast<std::size_t>(__builtin_popcount(keep & 0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + lowCount), upper);
    out += lowCount + static_cast<std::size_t>(__builtin_popcount((keep >> 8) & 0xFF));
}

// `value` in every byte.
__attribute__((target("avx2"))) inline __m256i filled(unsigned char value) {
    return _mm256_set1_epi8(static_cast<char>(value));
}

// The code points of two-byte sequences led by each byte of `leads`, continued by the same place of `next`.
__attribute__((target("avx2"))) inline __m256i twoByteCodes(__m128i leads, __m128i next) {
    return _mm256_or_si256(
        _mm256_slli_epi16(_mm256_and_si256(_mm256_cvtepu8_epi16(leads), _mm256_set1_epi16(0x1F)), 6),
        _mm256_and_si256(_mm256_cvtepu8_epi16(next), _mm256_set1_epi16(0x3F)));
}

// Decodes 32-byte blocks from `in`, which starts a sequence, while they hold
// only ASCII and complete two-byte sequences (a lead in a block's last place
// waits for the next block) whose characters Windows-1252 either lacks or
// holds at their own code (U+00A0 to U+00FF): the common case of Cyrillic,
// Greek, Hebrew or Arabic between Latin words. Stops at a block that is not
// such, before the last 32 bytes of `size`, or when `wide` has fewer than 32
// places left before `wideLimit`. Returns how many bytes it took; moves `out`
// and `wide` past what it wrote (as well as the kept characters, up to 32
// bytes and 32 places past the end are written over).
__attribute__((target("avx2,popcnt"))) std::size_t decodeTwoByteBlocks(const unsigned char* in, std::size_t size,
                                                                       char*& output, char mark, bool keepWide,
                                                                       char32_t*& wideOutput, const char32_t* wideLimit) {
    const __m256i leadBits = filled(0xE0), c0 = filled(0xC0), c1 = filled(0xC1), c2 = filled(0xC2), c3 = filled(0xC3),
                  c5 = filled(0xC5), c6 = filled(0xC6), cb = filled(0xCB), below0xA0 = filled(0x9F),
                  latin1Offset = filled(0x40), marks = filled(static_cast<unsigned char>(mark));
    // Kept in registers: stores through `out` could otherwise alias them.
    char* out = output;
    char32_t* wide = wideOutput;
    std::size_t at = 0;
    while (at + 32 <= size && wideLimit - wide >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
        if (high == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
            out += 32;
            at += 32;
            continue;
        }
        const __m256i leadMask = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, leadBits), c0);
        const auto leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(leadMask));
        const std::uint32_t continuations = high & ~leads;
        // Every continuation right after a lead, every lead but a last one followed by one, nothing longer.
        if (continuations != leads << 1 || (high & ~(leads | continuations)) != 0) break;
        // Leads whose characters need the table (U+0140 to U+01BF, U+02C0 to U+02FF) or are overlong.
        const __m256i special = _mm256_or_si256(
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, c0), _mm256_cmpeq_epi8(bytes, c1)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, c5), _mm256_cmpeq_epi8(bytes, c6))),
            _mm256_cmpeq_epi8(bytes, cb));
        if (_mm256_movemask_epi8(special) != 0) break;
        // Each byte's successor; the last place's is 0 and never used.
        const __m256i next = _mm256_alignr_epi8(_mm256_permute2x128_si256(bytes, bytes, 0x81), bytes, 1);
        const __m256i latin1 = _mm256_cmpeq_epi8(bytes, c3);  // U+00C0 to U+00FF: the continuation plus 0x40
        const __m256i latin1Signs = _mm256_andnot_si256(  // U+00A0 to U+00BF: the continuation itself
            _mm256_cmpeq_epi8(_mm256_max_epu8(next, below0xA0), below0xA0), _mm256_cmpeq_epi8(bytes, c2));
        __m256i decoded = _mm256_blendv_epi8(bytes, marks, leadMask);
        decoded = _mm256_blendv_epi8(decoded, _mm256_add_epi8(next, latin1Offset), latin1);
        decoded = _mm256_blendv_epi8(decoded, next, latin1Signs);
        const auto held = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(latin1, latin1Signs)));
        const std::uint32_t taken = leads >> 31 ? 0x7FFFFFFFu : 0xFFFFFFFFu;
        const std::uint32_t keep = ~continuations & taken;
        packBytes(_mm256_castsi256_si128(decoded), keep & 0xFFFF, out);
        packBytes(_mm256_extracti128_si256(decoded, 1), keep >> 16, out);
        const std::uint32_t lacked = leads & ~held & taken;
        if (keepWide && lacked != 0) {
            // The code points at every place, packed as the bytes are.
            const __m256i first = twoByteCodes(_mm256_castsi256_si128(bytes), _mm256_castsi256_si128(next));
            packCodes(_mm256_castsi256_si128(first), lacked & 0xFF, wide);
            packCodes(_mm256_extracti128_si256(first, 1), (lacked >> 8) & 0xFF, wide);
            if (lacked >> 16 != 0) {
                const __m256i second = twoByteCodes(_mm256_extracti128_si256(bytes, 1), _mm256_extracti128_si256(next, 1));
                packCodes(_mm256_castsi256_si128(second), (lacked >> 16) & 0xFF, wide);
                packCodes(_mm256_extracti128_si256(second, 1), lacked >> 24, wide);
            }
        }
        at += taken >> 31 ? 32 : 31;
    }
    output = out;
    wideOutput = wide;
    return at;
}
#endif

}  // namespace

#if QUORVEL_CAN_EMIT_AVX2
namespace {

// holdsC1Controls over the whole blocks of eight from the start of `characters`.
__attribute__((target("avx2"))) bool c1ControlsInBlocks(const char32_t* characters, std::size_t blocks) {
    // c - 0x80 below 0x20, compared as signed numbers moved down by 2^31.
    const __m256i from = _mm256_set1_epi32(static_cast<int>(0x80u + 0x80000000u));
    const __m256i below = _mm256_set1_epi32(static_cast<int>(0x20u + 0x80000000u));
    for (std::size_t block = 0; block < blocks; ++block) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(characters + 8 * block));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(below, _mm256_sub_epi32(v, from))) != 0) return true;
    }
    return false;
}

}  // namespace
#endif

bool holdsC1Controls(std::span<const char32_t> characters) {
    std::size_t at = 0;
#if QUORVEL_CAN_EMIT_AVX2
    if (characters.size() >= 8 && processorHasAvx2()) {
        if (c1ControlsInBlocks(characters.data(), characters.size() / 8)) return true;
        at = characters.size() & ~std::size_t{7};
    }
#endif
#if defined(__SSE2__)
    const __m128i from = _mm_set1_epi32(static_cast<int>(0x80u + 0x80000000u));
    const __m128i below = _mm_set1_epi32(static_cast<int>(0x20u + 0x80000000u));
    for (; at + 4 <= characters.size(); at += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters.data() + at));
        if (_mm_movemask_epi8(_mm_cmplt_epi32(_mm_sub_epi32(v, from), below)) != 0) return true;
    }
#endif
    for (; at < characters.size(); ++at)
        if (isC1Control(characters[at])) return true;
    return false;
}

TextForm markedForm(const char* data, std::size_t size, std::size_t& markLength) {
    auto starts = [&](const char* mark, std::size_t length) {
        return size >= length && std::memcmp(data, mark, length) == 0;
    };
    // The UTF-32 little-endian mark begins like the UTF-16 one, so it is tried first.
    struct Mark {
        const char* bytes;
        std::size_t length;
        TextForm form;
    };
    static constexpr Mark kMarks[] = {
        {"\xFF\xFE\x00\x00", 4, TextForm::utf32le}, {"\x00\x00\xFE\xFF", 4, TextForm::utf32be},
        {"\xFF\xFE", 2, TextForm::utf16le},         {"\xFE\xFF", 2, TextForm::utf16be},
        {"\xEF\xBB\xBF", 3, TextForm::utf8},
    };
    for (const Mark& mark : kMarks) {
        if (starts(mark.bytes, mark.length)) {
            markLength = mark.length;
            return mark.form;
        }
    }
    markLength = 0;
    return TextForm::bytes;
}

char32_t unicodeFromAnsi(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0) return kHighControls[byte - 0x80];
    return byte;
}

unsigned char ansiByte(char32_t codepoint) {
    if (codepoint < 0x80 || (codepoint >= 0xA0 && codepoint <= 0xFF)) return static_cast<unsigned char>(codepoint);
    // The 27 others lie in three stretches; most text never meets them.
    if (codepoint < 0x0152 || (codepoint > 0x0192 && codepoint < 0x02C6) || (codepoint > 0x02DC && codepoint < 0x2013) ||
        codepoint > 0x2122)
        return 0;
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == codepoint) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

bool isWideCharacter(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

void UnitValidator::unit(char32_t value) {
    if (form_ == TextForm::utf32le || form_ == TextForm::utf32be) {
        if (value > 0x10FFFF || isSurrogate(value)) valid_ = false;
        return;
    }
    if (highSurrogate_ != 0) {
        if (value < 0xDC00 || value > 0xDFFF) valid_ = false;
        highSurrogate_ = 0;
        return;
    }
    if (value >= 0xD800 && value <= 0xDBFF) highSurrogate_ = value;
    else if (isSurrogate(value)) valid_ = false;
}

void UnitValidator::feed(const char* data, std::size_t size) {
    const std::size_t width = unitSize(form_);
    for (std::size_t i = 0; i < size && valid_; ++i) {
        bytes_[partial_++] = static_cast<unsigned char>(data[i]);
        if (partial_ == width) {
            partial_ = 0;
            unit(unitValue(form_, bytes_));
        }
    }
}

// Without AVX2 the processor check says no, whatever was asked.
UnicodeToAnsi::UnicodeToAnsi(TextForm form, bool keepWide, bool vectors)
    : form_(form), keepWide_(keepWide), vectors_(vectors && processorHasAvx2()) {}

char UnicodeToAnsi::character(char32_t codepoint, std::vector<char32_t>& wide) {
    const unsigned char byte = ansiByte(codepoint);
    if (byte != 0 || codepoint == 0) return static_cast<char>(byte);
    if (!keepWide_) return '?';
    wide.push_back(codepoint);
    return kStandIn;
}

namespace {

// Copies the run of ASCII bytes that opens [in, in + size), at least one, a
// block at a time where a whole block is there; returns how many. A block
// may be written past the run, never past the block.
std::size_t copyAscii(const unsigned char* in, std::size_t size, char* out) {
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
        return high == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(high));
    }
#else
    if (size >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        if ((word & 0x8080808080808080ULL) == 0) {
            std::memcpy(out, in, 8);
            return 8;
        }
    }
#endif
    *out = static_cast<char>(in[0]);
    return 1;
}

}  // namespace

char* UnicodeToAnsi::takeByte(unsigned char byte, char* out, std::vector<char32_t>& wide) {
    auto continues = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (pending_ > 0) {
        if (continues(byte)) {
            codepoint_ = (codepoint_ << 6) | (byte & 0x3F);
            if (--pending_ == 0) *out++ = character(codepoint_, wide);
            return out;
        }
        pending_ = 0;
        ++broken_;
        *out++ = '?';
    }
    if (byte < 0x80) *out++ = static_cast<char>(byte);
    else if ((byte & 0xE0) == 0xC0) { pending_ = 1; codepoint_ = byte & 0x1F; }
    else if ((byte & 0xF0) == 0xE0) { pending_ = 2; codepoint_ = byte & 0x0F; }
    else if ((byte & 0xF8) == 0xF0) { pending_ = 3; codepoint_ = byte & 0x07; }
    else {
        ++broken_;
        *out++ = '?';
    }
    return out;
}

std::size_t UnicodeToAnsi::decodeUtf8(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide) {
    char* const start = out;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    auto continues = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    const char mark = keepWide_ ? kStandIn : '?';
    // Characters from the vectors gather here and join `wide` in bulk, before any other.
    constexpr std::size_t kHeld = 512;
    char32_t held[kHeld];
    char32_t* heldEnd = held;
    auto release = [&] {
        wide.insert(wide.end(), held, heldEnd);
        heldEnd = held;
    };
    auto emit = [&](char32_t codepoint) {
        if (heldEnd != held) release();
        return character(codepoint, wide);
    };
    std::size_t i = 0;
    std::size_t plainUntil = 0;  // where a block that did not suit the vectors ends
    while (i < size) {
        unsigned char byte = in[i];
        if (pending_ == 0) {
            // Between sequences: runs of ASCII a block at a time, and whole
            // sequences at once. Each input byte gives at most one output byte,
            // so a block written whole stays inside the room for size + 1.
#if QUORVEL_CAN_EMIT_AVX2
            if (vectors_ && i >= plainUntil && i + 32 <= size) {
                const std::size_t taken = decodeTwoByteBlocks(in + i, size - i, out, mark, keepWide_, heldEnd, held + kHeld);
                i += taken;
                if (i + 32 <= size && heldEnd - held > static_cast<std::ptrdiff_t>(kHeld) - 32) {
                    release();
                    continue;
                }
                // The block at i does not suit: its sequences are taken one by one.
                plainUntil = i + 32;
                if (taken != 0) continue;
            }
#endif
            if (byte < 0x80) {
                const std::size_t ascii = copyAscii(in + i, size - i, out);
                out += ascii;
                i += ascii;
                continue;
            }
            if ((byte & 0xE0) == 0xC0 && i + 1 < size && continues(in[i + 1])) {
                *out++ = emit((static_cast<char32_t>(byte & 0x1F) << 6) | (in[i + 1] & 0x3F));
                i += 2;
                continue;
            }
            if ((byte & 0xF0) == 0xE0 && i + 2 < size && continues(in[i + 1]) && continues(in[i + 2])) {
                *out++ = emit((static_cast<char32_t>(byte & 0x0F) << 12) |
                              (static_cast<char32_t>(in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
                i += 3;
                continue;
            }
        }
        // Sequences split between pieces, four-byte ones and broken ones, a byte at a time.
        ++i;
        if (heldEnd != held) release();
        out = takeByte(byte, out, wide);
    }
    release();
    return static_cast<std::size_t>(out - start);
}

std::size_t UnicodeToAnsi::decodeUnits(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide) {
    char* const start = out;
    const std::size_t width = unitSize(form_);
    const bool sixteen = width == 2;
    for (std::size_t i = 0; i < size; ++i) {
        bytes_[partial_++] = static_cast<unsigned char>(data[i]);
        if (partial_ < width) continue;
        partial_ = 0;
        char32_t value = unitValue(form_, bytes_);
        if (sixteen) {
            if (highSurrogate_ != 0) {
                const char32_t high = highSurrogate_;
                highSurrogate_ = 0;
                if (value >= 0xDC00 && value <= 0xDFFF) {
                    *out++ = character(0x10000 + ((high - 0xD800) << 10) + (value - 0xDC00), wide);
                    continue;
                }
                *out++ = '?';
            }
            if (value >= 0xD800 && value <= 0xDBFF) {
                highSurrogate_ = value;
                continue;
            }
        }
        *out++ = value > 0x10FFFF || isSurrogate(value) ? '?' : character(value, wide);
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t UnicodeToAnsi::decode(const char* data, std::size_t size, char* out, std::vector<char32_t>& wide) {
    return form_ == TextForm::utf8 ? decodeUtf8(data, size, out, wide) : decodeUnits(data, size, out, wide);
}

std::string UnicodeToAnsi::decode(const std::string& data, std::vector<char32_t>& wide) {
    std::string out(data.size() + 1, '\0');
    out.resize(decode(data.data(), data.size(), out.data(), wide));
    return out;
}

}  // namespace quorvel
