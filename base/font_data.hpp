// One font face and the glyph runs that shaping produces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/buffer.hpp"

namespace tessivor_core {

// A face: the whole font file (or collection) and the face's index in it.
// Every construction copies the bytes into a new buffer, so the buffer's
// address identifies the face for every cache.
struct FontData {
    SharedBytes data;
    uint32_t index = 0;

    const void* identity() const { return data.get(); }
    static FontData copy_of(const uint8_t* bytes, size_t size, uint32_t index = 0) {
        return FontData{share(std::vector<uint8_t>(bytes, bytes + size)), index};
    }
};

struct PositionedGlyph {
    float x = 0;        // points, relative to the node's origin
    float y = 0;        // points, relative to the baseline, positive downwards
    float advance = 0;  // points
    uint32_t cluster = 0;  // byte offset into the run's text
    uint16_t glyph_id = 0;
};

struct GlyphRun {
    std::vector<PositionedGlyph> glyphs;
    std::string text;
    FontData font;
    float size = 0;
};

}  // namespace tessivor_core
