// The one rule by which a line too long for the page is cut into pieces,
// whatever the line holds: the width source is a parameter.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

// Characters after which a long line may be cut.
inline constexpr std::string_view kBreakCharacters = "*&^%$#,. ;<=>[])}!\"";

inline bool isBreakCharacter(char c) {
    static constexpr auto kSet = [] {
        struct Set {
            bool member[256] = {};
        } set;
        for (char b : kBreakCharacters) set.member[static_cast<unsigned char>(b)] = true;
        return set;
    }();
    return kSet.member[static_cast<unsigned char>(c)];
}

inline constexpr std::size_t kNoCut = static_cast<std::size_t>(-1);

// Where the next piece of `line`, from `done`, ends: the longest head within
// `budget` columns and inside the right margin (widths summed in thousandths
// of the type size, times `fontSize`, at most `marginLimit`), cut after its
// rightmost break character in its back half, else at its end; never before
// a character that must stay with the one before it. A piece holds at least
// one character, and all that must stay with it: a cluster wider than the
// budget is not parted. kNoCut when the rest fits whole.
//
// `Line` gives, at a place `i` where a character begins:
//   size()                the end of the line;
//   next(i)               where the next character begins;
//   columns(i), width(i)  the character's share of the budget and its width;
//   backOne(at, column)   steps `at` back by one place, `column` with it;
//   breakBefore(at)       whether the character before `at` allows a cut after it;
//   joined(i)             whether no cut may come before the character at `i`;
//   fitsAtOnce(done, budget, end, used)  a quicker way to know that the
//       characters up to the budget fit inside the margin: sets `end` and
//       `used` as the measuring loop would and says true, or says false.
template <typename Line>
std::size_t nextCut(const Line& line, std::size_t done, std::size_t budget, std::int64_t fontSize,
                    std::int64_t marginLimit) {
    const std::size_t size = line.size();
    std::size_t end = done;
    std::size_t used = 0;
    bool over = false;
    if (!line.fitsAtOnce(done, budget, end, used)) {
        std::int64_t width = 0;
        while (end < size && used + line.columns(end) <= budget) {
            width += line.width(end);
            if (width * fontSize > marginLimit) {
                over = true;
                break;
            }
            used += line.columns(end);
            end = line.next(end);
        }
    }
    if (end == size) return kNoCut;
    const std::size_t half = over ? used / 2 : budget / 2;
    for (std::size_t at = end, column = used; at > done && column >= std::max<std::size_t>(half, 1);
         line.backOne(at, column))
        if (line.breakBefore(at) && !line.joined(at)) return at;
    std::size_t cut = end;
    while (cut > done && line.joined(cut)) --cut;
    if (cut > done) return cut;
    cut = line.next(done);
    while (cut < size && line.joined(cut)) cut = line.next(cut);
    return cut;
}

}  // namespace quorvel
