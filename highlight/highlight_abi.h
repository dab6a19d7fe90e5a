/* The interface between the engine and the highlighting module
 * (quorvel-highlight.so, GNU source-highlight behind it), in plain C: the
 * module finds a text's language and hands back, line by line, the
 * stretches of each line with their styles; the engine lays them out. The
 * module carries a C++ runtime and libraries of its own, so nothing but
 * these types crosses: no exception, no library type. It exports one
 * symbol, QUORVEL_HIGHLIGHT_ENTRY, a function that returns its table; the
 * engine refuses a table of another version. */
#ifndef QUORVEL_HIGHLIGHT_ABI_H
#define QUORVEL_HIGHLIGHT_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "pdf/text_style.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a function, a type or a meaning below changes. */
#define QUORVEL_HIGHLIGHT_INTERFACE 1
#define QUORVEL_HIGHLIGHT_ENTRY "quorvel_highlight_interface"

typedef struct QuorvelHighlightSession QuorvelHighlightSession;

/* How open went. */
enum {
    QUORVEL_HIGHLIGHT_OPENED = 0,
    QUORVEL_HIGHLIGHT_UNKNOWN_LANGUAGE = 1, /* the language asked for is none the library knows */
    QUORVEL_HIGHLIGHT_UNKNOWN_STYLE = 2,    /* nor the style */
    QUORVEL_HIGHLIGHT_NO_LANGUAGE = 3,      /* none was asked for and none could be told */
    QUORVEL_HIGHLIGHT_BROKEN = 4            /* the library failed on its own definitions; see message */
};

/* Bytes [start, start + length) of a line, drawn in `style`. */
typedef struct {
    size_t start;
    size_t length;
    QuorvelTextStyle style;
} QuorvelHighlightSpan;

typedef struct {
    uint32_t interface; /* QUORVEL_HIGHLIGHT_INTERFACE */
    const char* build;  /* the version the module was built as */
    /* The languages and the styles the library knows, one a line, valid
     * while the module is loaded; null when it cannot tell (its data are
     * missing). */
    const char* (*languages)(void);
    const char* (*styles)(void);
    /* A session for one text. `language`: a name or an extension the library
     * knows, or "" to tell it from `fileName` ("" for none), else from
     * `firstLine` (a "#!" line, an editor's mode line). `style`: one of
     * styles(), or "" for the house style. `status` gets one of the codes
     * above; `message` (of `messageSize`) what went wrong, and on success the
     * language chosen. Null unless opened. */
    QuorvelHighlightSession* (*open)(const char* language, const char* fileName, const char* firstLine,
                                     size_t firstLineSize, const char* style, int* status, char* message,
                                     size_t messageSize);
    void (*close)(QuorvelHighlightSession* session);
    /* The next line of the text, Windows-1252 bytes: its styled stretches,
     * in order and apart, valid until the next call. 0 done; -1 the library
     * failed on the line (message()), and the session is done with. */
    int (*highlight)(QuorvelHighlightSession* session, const char* line, size_t size,
                     const QuorvelHighlightSpan** spans, size_t* count);
    const char* (*message)(const QuorvelHighlightSession* session);
} QuorvelHighlightInterface;

typedef const QuorvelHighlightInterface* (*QuorvelHighlightEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
