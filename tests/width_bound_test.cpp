// The quick width bound against the exact sum of the standard fonts' widths:
// a bound below the sum would let a line run past the right margin.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/font_widths.h"
#include "fonts/width_bound.h"
#include "platform/simd.h"

namespace quorvel {
namespace {

struct Font {
    const char* name;
    const std::array<std::uint16_t, 256>* widths;
};
const Font kFonts[] = {{"Times-Roman", &kTimesWidths}, {"Helvetica", &kHelveticaWidths}, {"Courier", &kCourierWidths}};

// A text whose last byte is the last readable one: a read past its end stops the test.
class GuardedEnd {
public:
    explicit GuardedEnd(std::size_t room) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = (room + page_ - 1) / page_ * page_ + page_;
        void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<char*>(mapped);
        if (mprotect(base_ + size_ - page_, page_, PROT_NONE) != 0) {
            munmap(base_, size_);
            throw std::runtime_error("mprotect failed");
        }
    }
    ~GuardedEnd() { munmap(base_, size_); }
    GuardedEnd(const GuardedEnd&) = delete;
    GuardedEnd& operator=(const GuardedEnd&) = delete;

    const char* place(std::string_view text) {
        char* at = base_ + size_ - page_ - text.size();
        std::memcpy(at, text.data(), text.size());
        return at;
    }

private:
    char* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t page_ = 0;
};

std::string describe(std::string_view text) {
    std::ostringstream out;
    out << text.size() << " bytes:";
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 48); ++i)
        out << ' ' << std::hex << static_cast<unsigned>(static_cast<unsigned char>(text[i]));
    if (text.size() > 48) out << " ...";
    return out.str();
}

// Checks the bound of `text` both ways it is read: with 32 bytes after it
// (each padding in turn, which must count nothing), and ending where memory does.
class BoundChecker {
public:
    explicit BoundChecker(const Font& font) : font_(font), bound_(*font.widths), guarded_(kLongest) {
        for (std::size_t c = 0; c < 128; ++c)
            if ((*font.widths)[c] > widest_) {
                widest_ = (*font.widths)[c];
                widestByte_ = static_cast<char>(c);
            }
    }
    bool available() const { return bound_.available(); }
    char widestByte() const { return widestByte_; }

    ::testing::AssertionResult holds(std::string_view text) {
        if (text.size() > kLongest) return ::testing::AssertionFailure() << "a test text over " << kLongest << " bytes";
        std::uint64_t exact = 0;
        std::uint64_t ascii = 0;
        bool anyHigh = false;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte > 127) {
                anyHigh = true;
                continue;
            }
            exact += (*font_.widths)[byte];
            ++ascii;
        }
        // Each byte below 128 counts at most the widest of them, rounded up to
        // eighths; bytes above 127 and the padding count nothing.
        const std::uint64_t most = ascii * (widest_ + 7) / 8 * 8;
        auto verdict = [&](const char* how, std::uint64_t eighths, bool high) -> ::testing::AssertionResult {
            if (8 * eighths < exact || 8 * eighths > most || high != anyHigh)
                return ::testing::AssertionFailure()
                       << font_.name << ", " << how << ": bound " << 8 * eighths << " for the exact " << exact
                       << " (at most " << most << "), high " << high << " where it is " << anyHigh << ", for "
                       << describe(text);
            return ::testing::AssertionSuccess();
        };
        for (const char fill : {'\0', '@', 'W', '\x80', '\xFF'}) {
            padded_.assign(text.begin(), text.end());
            padded_.resize(text.size() + 32, fill);
            bool high = false;
            const std::uint64_t eighths = bound_.eighths(padded_.data(), text.size(), high, true);
            std::ostringstream how;
            how << "padded with 0x" << std::hex << static_cast<unsigned>(static_cast<unsigned char>(fill));
            if (auto result = verdict(how.str().c_str(), eighths, high); !result) return result;
        }
        bool high = false;
        const std::uint64_t eighths = bound_.eighths(guarded_.place(text), text.size(), high, false);
        return verdict("unpadded", eighths, high);
    }

    static constexpr std::size_t kLongest = 1 << 17;

private:
    const Font& font_;
    const AsciiWidthBound bound_;
    GuardedEnd guarded_;
    std::vector<char> padded_;
    std::uint64_t widest_ = 0;
    char widestByte_ = 0;
};

// Lengths around the 32-byte step of the vectors, and long ones.
std::vector<std::size_t> testedLengths() {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n) lengths.push_back(n);
    for (const std::size_t n : {127u, 128u, 129u, 255u, 256u, 257u, 1000u, 4095u, 4096u, 4097u, 65537u, 131071u})
        lengths.push_back(n);
    return lengths;
}

TEST(WidthBound, IsTheProcessorsAnswer) {
    for (const Font& font : kFonts) EXPECT_EQ(AsciiWidthBound(*font.widths).available(), processorHasAvx2());
}

TEST(WidthBound, NeverBelowTheExactWidthAndTellsHighBytes) {
    std::mt19937_64 random(20240307);
    auto randomText = [&random](std::size_t size, unsigned below) {
        std::string text(size, '\0');
        for (char& c : text) c = static_cast<char>(random() % below);
        return text;
    };
    for (const Font& font : kFonts) {
        BoundChecker checker(font);
        // Without AVX2 the bound is not taken and callers sum the widths.
        if (!checker.available()) GTEST_SKIP() << "no AVX2 here: the widths are summed one by one";
        std::string every;
        for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
        ASSERT_TRUE(checker.holds(every));
        ASSERT_TRUE(checker.holds(std::string(every.rbegin(), every.rend())));
        ASSERT_TRUE(checker.holds(every.substr(0, 128)));
        for (const std::size_t size : testedLengths()) {
            // Every byte value alone (in long texts the widest and those at the
            // ends of the table's groups of 32).
            for (int c = 0; c < 256; ++c) {
                if (size > 300 && c % 32 != 0 && c % 32 != 31 && static_cast<char>(c) != checker.widestByte()) continue;
                ASSERT_TRUE(checker.holds(std::string(size, static_cast<char>(c))));
            }
            for (int round = 0; round < (size <= 100 ? 20 : 3); ++round) {
                ASSERT_TRUE(checker.holds(randomText(size, 256)));
                ASSERT_TRUE(checker.holds(randomText(size, 128)));
                // The codes that share a table entry: the same low four bits.
                std::string pairs = randomText(size, 8);
                const unsigned char low = static_cast<unsigned char>(random() % 16);
                for (char& c : pairs) c = static_cast<char>((static_cast<unsigned char>(c) << 4 | low) & 0x7F);
                ASSERT_TRUE(checker.holds(pairs));
            }
            // One high byte at every place of an ASCII text, the last block's too.
            if (size <= 100 || size == 257 || size == 4097) {
                std::string ascii = randomText(size, 128);
                for (std::size_t at = 0; at < size; ++at) {
                    const char kept = ascii[at];
                    ascii[at] = static_cast<char>(0x80 + random() % 128);
                    ASSERT_TRUE(checker.holds(ascii)) << "high byte at " << at;
                    ascii[at] = kept;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvel
