// Owners of HarfBuzz and fontconfig objects: each frees its object when it
// goes, so a font error thrown part-way through leaks nothing.
#pragma once

#include <fontconfig/fontconfig.h>
#include <hb-subset.h>
#include <hb.h>

#include <memory>

namespace quorvel {

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using HbBlob = Owned<hb_blob_t, hb_blob_destroy>;
using HbFace = Owned<hb_face_t, hb_face_destroy>;
using HbFont = Owned<hb_font_t, hb_font_destroy>;
using HbBuffer = Owned<hb_buffer_t, hb_buffer_destroy>;
using HbSet = Owned<hb_set_t, hb_set_destroy>;
using HbSubsetInput = Owned<hb_subset_input_t, hb_subset_input_destroy>;

using FcConfigOwned = Owned<FcConfig, FcConfigDestroy>;
using FcPatternOwned = Owned<FcPattern, FcPatternDestroy>;
using FcFontSetOwned = Owned<FcFontSet, FcFontSetDestroy>;
using FcObjectSetOwned = Owned<FcObjectSet, FcObjectSetDestroy>;

}  // namespace quorvel
