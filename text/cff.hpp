// What a PDF writer needs to know of a CFF table: how its glyphs are found.
// A name-keyed font is shown by glyph id; a CID-keyed one (its Top DICT
// starts with ROS) by CID, which its charset assigns to each glyph.
#pragma once

#include <cstdint>
#include <vector>

#include "text/font_tables.hpp"

namespace tessivor_text {

constexpr uint32_t CFF_TAG = tag("CFF ");

enum class CffKeying { Names, Cids, Unreadable };

struct CffGlyphKeys {
    CffKeying keying = CffKeying::Unreadable;
    std::vector<uint16_t> cids;  // for CID-keyed fonts: the CID of each glyph id
};

CffGlyphKeys cff_glyph_keys(ByteSpan cff);

}  // namespace tessivor_text
