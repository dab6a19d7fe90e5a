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
 * `marked` run is drawn in a span whose ActualText is `text`. */
typedef struct {
    int32_t kind;
    int32_t face; /* -1: the standard font */
    int32_t marked;
    const char* bytes;
    size_t byteCount;
    const uint16_t* codes;
    size_t codeCount;
    const int32_t* adjustments;
    const uint32_t* text;
    size_t textCount;
} QuorvelTextRun;

#ifdef __cplusplus
}
#endif

#endif
