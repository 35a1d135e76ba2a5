// The built-in colormaps and categorical palettes: static tables compiled
// into the module (color/colormap_data.cpp, written by
// scripts/gen_colormaps.py), looked up by exact name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessivor_color::registry {

using Rgb = std::array<uint8_t, 3>;

enum class Category : uint8_t { PerceptuallyUniform, Sequential, Diverging, Cyclic, Miscellaneous };

// A registered colormap name. Aliases point at the same table.
struct Colormap {
    std::string_view name;
    uint32_t table;  // byte offset of its table in COLORMAP_RGB (a multiple of TABLE_BYTES)
    Category category;
    uint8_t family;  // 1 for "cet_" names, 2 for "cmo_" names, 0 otherwise
};

struct Palette {
    std::string_view name;
    const uint8_t* colors;  // count r, g, b triples
    uint16_t count;
    uint8_t family;  // 1 for the glasbey palettes, 3 for "sns_", 0 otherwise
};

inline constexpr size_t TABLE_SIZE = 256;
inline constexpr size_t TABLE_BYTES = TABLE_SIZE * 3;
inline constexpr size_t TABLE_COUNT = 122;
inline constexpr size_t COLORMAP_COUNT = 127;
inline constexpr size_t PALETTE_COUNT = 25;

// Every table, 256 colours each, in order of first use along COLORMAPS.
extern const std::array<uint8_t, TABLE_COUNT * TABLE_BYTES> COLORMAP_RGB;
// Sorted by name in byte order.
extern const std::array<Colormap, COLORMAP_COUNT> COLORMAPS;
extern const std::array<Palette, PALETTE_COUNT> PALETTES;

// The 256 colours of a registered colormap; a name ending in "_r" that is not
// itself registered gives the table of the name without it, reversed.
std::optional<std::vector<Rgb>> colormap_table(std::string_view name);

// All colormap names, or those of the category named exactly ("sequential",
// ...); an unknown category name gives none.
std::vector<std::string_view> list_colormaps(std::optional<std::string_view> category);

std::vector<std::string_view> list_palettes();

std::optional<std::vector<Rgb>> categorical_palette(std::string_view name);

}  // namespace tessivor_color::registry
