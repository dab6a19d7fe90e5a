/* The interface between the engine and the world-text module
 * (quorvel-world.so), in plain C: the module finds faces, shapes and orders
 * the text and hands back runs of glyphs and font programs as data; the
 * engine writes every byte of the document. The module may carry a C++
 * runtime of its own, so nothing but these types crosses: no exception, no
 * library type. The module exports one symbol, kWorldEntry, a function that
 * returns its table; the engine refuses a table of another version. */
#ifndef QUORVEL_WORLD_ABI_H
#define QUORVEL_WORLD_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "pdf/text_run.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a function, a type or a meaning below changes. */
#define QUORVEL_WORLD_INTERFACE 2
#define QUORVEL_WORLD_ENTRY "quorvel_world_interface"

typedef struct QuorvelWorldSession QuorvelWorldSession;

/* Characters no installed font has: how many, and the first; of them, those
 * that Unicode has not assigned (no font can have them), and their first.
 * `first` is the first of the others. */
typedef struct {
    int64_t count;
    uint32_t first;
    int64_t unassigned;
    uint32_t firstUnassigned;
} QuorvelMissing;

typedef struct {
    const char* standardFont;  /* the standard font's name, as the document names it */
    const uint16_t* widths;    /* its widths of the 256 Windows-1252 bytes, in thousandths */
    const char* fallbackPattern;  /* a fontconfig pattern to look in first; "": the standard font's kind */
    const char* language;      /* fontconfig's language for East Asian faces; "": none */
    QuorvelMissing* missing;   /* the engine's count, added to as characters are met */
    const char* fontCache;     /* the folder the faces chosen are kept in between runs; "": none */
} QuorvelWorldSettings;

/* A failure: its code, of the engine's ErrorCode (0 none), and its words. */
typedef struct {
    int32_t code;
    const char* message;
    const char* path;
} QuorvelWorldFailure;

/* The runs of a line are the content writer's own: pdf/text_run.h. Their
 * bytes and codes are followed by 16 readable bytes. */
typedef QuorvelTextRun QuorvelWorldRun;

typedef struct {
    const QuorvelWorldRun* runs;
    size_t count;
    /* Of a whole line laid out at once: the columns it takes of the budget,
     * and its width in thousandths of the type size but for its bytes below
     * 128 in the standard font, which the engine adds. */
    size_t columns;
    int64_t width;
    /* Of a whole line: 1 when drawing it records nothing new, so that
     * keepWhole need not be called. */
    int32_t kept;
} QuorvelWorldLine;

/* A glyph's code and the text it stands for. */
typedef struct {
    uint32_t code;
    const uint32_t* text;
    size_t textCount;
} QuorvelCodeText;

typedef struct {
    uint32_t glyph;
    int32_t width;             /* thousandths of an em */
} QuorvelGlyphWidth;

/* One fallback face, subset, as the document embeds it. */
typedef struct {
    int32_t face;              /* its number in the runs */
    const char* baseName;      /* with its subset tag: "HYEJNY+DejaVuSansMono" */
    int32_t cff;               /* CFF outlines, else TrueType */
    int32_t monospace;
    int32_t boundingBox[4];
    int32_t ascent, descent, capHeight;
    const char* program;       /* the font program, compressed with Flate */
    size_t programSize;
    uint32_t glyphCount;       /* of the whole face: the first extra code */
    const QuorvelGlyphWidth* widths;  /* of the glyphs shown, ascending, each its own code */
    size_t widthCount;
    const QuorvelGlyphWidth* extraCodes;  /* code glyphCount + k shows extraCodes[k].glyph */
    size_t extraCount;
    const QuorvelCodeText* texts;  /* what each code reads as */
    size_t textCount;
} QuorvelFontProgram;

typedef struct {
    uint32_t interface;        /* QUORVEL_WORLD_INTERFACE */
    const char* build;         /* the version the module was built as */
    /* A session for one document; null only when memory ran out. Its
     * failure, if any, is told by `failure`. */
    QuorvelWorldSession* (*open)(const QuorvelWorldSettings* settings);
    void (*close)(QuorvelWorldSession* session);
    /* The failure of the last call that returned -1 (or of open). */
    QuorvelWorldFailure (*failure)(const QuorvelWorldSession* session);
    /* Takes in one line: Windows-1252 text, with U+0081 standing for each
     * of `wide` in order. 0 done, -1 failed. */
    int (*prepare)(QuorvelWorldSession* session, const char* text, size_t size, const uint32_t* wide,
                   size_t wideCount);
    /* Of each character of the prepared line: the columns it takes of the
     * budget, its width in thousandths, whether a cut may not come before it. */
    const uint8_t* (*cells)(const QuorvelWorldSession* session);
    const int32_t* (*advances)(const QuorvelWorldSession* session);
    const uint8_t* (*joins)(const QuorvelWorldSession* session);
    /* Characters [first, last) of the prepared line as runs, valid until the
     * next call. 0 done, -1 failed. */
    int (*layOut)(QuorvelWorldSession* session, size_t first, size_t last, QuorvelWorldLine* line);
    /* A whole line at once, when it needs no shaping, reordering or "?":
     * its runs and measure, nothing recorded yet; its standard runs are
     * pieces of `text`, which 32 readable bytes follow. 1 laid out, 0 not
     * so plain a line, -1 failed. */
    int (*layOutWhole)(QuorvelWorldSession* session, const char* text, size_t size, const uint32_t* wide,
                       size_t wideCount, QuorvelWorldLine* line);
    /* The line of layOutWhole is drawn: its glyphs recorded. 1 done, 0 not
     * (it takes the general way after all, nothing drawn), -1 failed. */
    int (*keepWhole)(QuorvelWorldSession* session);
    /* The faces the document used, subset, valid until close. 0 done, -1 failed. */
    int (*fontPrograms)(QuorvelWorldSession* session, const QuorvelFontProgram** programs, size_t* count);
    /* Compresses `data` with Flate (`hardest`: at the highest level at any
     * size), valid until the next call. 0 done, -1 failed. */
    int (*compress)(QuorvelWorldSession* session, const char* data, size_t size, int hardest, const char** out,
                    size_t* outSize);
    /* Whether the families a fallback pattern names are installed: 0 yes (or
     * none named), 1 none is (`family` gets the first named), 2 not a
     * pattern, 3 cannot tell. */
    int (*checkFamily)(const char* pattern, char* family, size_t familySize);
    /* The document is done: the faces chosen are kept for the next run, as
     * far as the cache folder takes them. Nothing here can fail the run. */
    void (*keepDecisions)(QuorvelWorldSession* session);
    /* The embedded program of standard font `standardName` ("Times-Roman"):
     * a metric-compatible installed face, subset to Windows-1252, as bare CFF
     * compressed with Flate; handed to `take` with the face's PostScript
     * name. 0 done, else a code of ErrorCode with `failure` filled. */
    int (*standardProgram)(const char* standardName, void* context,
                           void (*take)(void* context, const char* program, size_t size, const char* name),
                           char* failure, size_t failureSize);
} QuorvelWorldInterface;

typedef const QuorvelWorldInterface* (*QuorvelWorldEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
