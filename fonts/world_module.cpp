// The module for characters outside Windows-1252: fallback fonts, the lines
// that use them and their embedding, behind the text flow's interface.
#include <exception>
#include <memory>

#include "fonts/fallback_fonts.h"
#include "fonts/world_line.h"
#include "fonts/world_text.h"
#include "fonts/fallback_embedding.h"

namespace quorvel {

namespace {

class FallbackWorldText final : public WorldText {
public:
    explicit FallbackWorldText(const WorldRun& run)
        : run_(run), fonts_(run.page->fontName, *run.fallbackPattern, run.language ? *run.language : std::string()), writer_(run, fonts_) {}

    Failure prepare(std::string_view text, std::span<const char32_t> wide) override {
        return guard([&] { writer_.prepare(text, wide); });
    }
    std::span<const std::uint8_t> cells() const override { return writer_.cells(); }
    std::span<const std::int32_t> advances() const override { return writer_.advances(); }
    bool joinsPrevious(std::size_t i) const override { return writer_.joinsPrevious(i); }
    Failure write(std::size_t first, std::size_t last) override {
        return guard([&] { writer_.write(first, last); });
    }
    Failure writeWhole(std::string_view text, std::span<const char32_t> wide, std::size_t budget,
                       std::int64_t marginLimit, bool padded, bool& written) override {
        written = false;
        return guard([&] { written = writer_.writeWhole(text, wide, budget, marginLimit, padded); });
    }
    Failure finish() override {
        return guard([&] { writeFallbackFonts(*run_.writer, *run_.objects, fonts_); });
    }

private:
    template <typename Body>
    static Failure guard(Body&& body) {
        try {
            body();
            return {};
        } catch (const Error& e) {
            return {e.what(), e.problem(), e.path()};
        } catch (const FontError& e) {
            return {e.what(), Problem::fonts, {}};
        } catch (const std::exception& e) {
            return {e.what(), Problem::internal, {}};
        }
    }

    WorldRun run_;
    FallbackFonts fonts_;
    WorldLineWriter writer_;
};

}  // namespace

}  // namespace quorvel

extern "C" __attribute__((visibility("default"))) quorvel::WorldText* quorvel_makeworldtext(
    const quorvel::WorldRun* run, std::string* failure) {
    try {
        return new quorvel::FallbackWorldText(*run);
    } catch (const std::exception& e) {
        *failure = e.what();
        return nullptr;
    }
}

// Whether the families a fallback pattern names are installed; no call throws
// across the module's edge.
extern "C" __attribute__((visibility("default"))) int quorvel_checkfamily(const char* pattern, std::string* family) {
    try {
        return static_cast<int>(quorvel::checkFamily(pattern, *family));
    } catch (const std::exception&) {
        return static_cast<int>(quorvel::FamilyVerdict::unknown);
    }
}
