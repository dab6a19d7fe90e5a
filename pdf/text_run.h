/* One run of a page's text line, as data: what the content writer draws and
 * what the world-text module hands back, in plain C so that it crosses the
 * module's edge as it is. */
#ifndef QUORVEL_TEXT_RUN_H
#define QUORVEL_TEXT_RUN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { QUORVEL_RUN_STANDARD = 0, QUORVEL_RUN_CODES = 1, QUORVEL_RUN_GLYPHS = 2 };

/* A run of a line as it is drawn: the standard font's Windows-1252 bytes,
 * not escaped (QUORVEL_RUN_STANDARD); or two-byte codes of fallback face
 * `face` (0, 1, ...), shown one after another (QUORVEL_RUN_CODES) or with
 * adjustments, before each code and after the last, in thousandths of an em
 * taken off the position, codeCount + 1 of them (QUORVEL_RUN_GLYPHS). A
 * `marked` run is drawn in a span whose ActualText is `text`. A `plain` run
 * of bytes or codes has none that a string escapes (see quorvel_plain_code),
 * so it is copied as it is. A fallback run's `language` is a tag of the
 * script of its letters ("ar", "he", "el"; NUL-padded), empty for Latin
 * letters and for runs of the standard font: a tagged document gives it
 * the passage. */
typedef struct {
    int32_t kind;
    int32_t face; /* -1: the standard font */
    int32_t marked;
    int32_t plain;
    const char* bytes;
    size_t byteCount;
    const uint16_t* codes;
    size_t codeCount;
    const int32_t* adjustments;
    const uint32_t* text;
    size_t textCount;
    char language[4];
} QuorvelTextRun;

/* Whether a code's two bytes, high byte first, go into a string as they
 * are: neither is a parenthesis, a backslash, a carriage return or a line
 * feed. (Of the standard font's bytes only the first three are escaped.) */
static inline int quorvel_plain_code(uint16_t code) {
    const uint32_t value = code; /* no cast: the header is C and C++ alike */
    const uint32_t bytes[2] = {value >> 8, value & 0xFFu};
    for (int i = 0; i < 2; ++i)
        if (bytes[i] == 0x28 || bytes[i] == 0x29 || bytes[i] == 0x5C || bytes[i] == 0x0D || bytes[i] == 0x0A) return 0;
    return 1;
}

#ifdef __cplusplus
}
#endif

#endif
