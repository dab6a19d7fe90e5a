/* How a stretch of text is drawn beyond its characters: its colour and its
 * face, one attribute, in plain C so that the highlighting module can hand
 * styles across its edge as they are. */
#ifndef QUORVEL_TEXT_STYLE_H
#define QUORVEL_TEXT_STYLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Face bits: none is the regular face. */
#define QUORVEL_FACE_BOLD 1u
#define QUORVEL_FACE_ITALIC 2u

/* `colour` is 0xRRGGBB; {0, 0}, black in the regular face, is how plain text is drawn. */
typedef struct {
    uint32_t colour;
    uint32_t face;
} QuorvelTextStyle;

#ifdef __cplusplus
}

namespace quorvel {

using TextStyle = QuorvelTextStyle;

inline bool operator==(const TextStyle& a, const TextStyle& b) { return a.colour == b.colour && a.face == b.face; }

// The faces a document may draw in: regular, bold, italic, bold italic.
inline constexpr int kFaceCount = 4;

}  // namespace quorvel
#endif

#endif
