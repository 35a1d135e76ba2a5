/*
 * Resolves names against the generated COLORMAPS and PALETTES tables. A colormap lookup copies a
 * 256-colour block out of the shared COLORMAP_RGB bytes, reversed when only the name without a
 * trailing "_r" is registered. A palette lookup copies that palette's own triples. Listing filters
 * COLORMAPS by a category parsed from its exact lowercase name.
 */
#include "color/registry.hpp"

#include <algorithm>

namespace tessivor_color::registry {

namespace {

const Colormap* find_colormap(std::string_view name) {
    for (const Colormap& c : COLORMAPS)
        if (c.name == name) return &c;
    return nullptr;
}

std::vector<Rgb> table_of(const Colormap& c) {
    std::vector<Rgb> out(TABLE_SIZE);
    // c.table is a byte offset, so the block starts there and is read as TABLE_SIZE consecutive r,
    // g, b triples, advancing p by 3 per entry.
    const uint8_t* p = COLORMAP_RGB.data() + c.table;
    for (size_t i = 0; i < TABLE_SIZE; ++i, p += 3) out[i] = {p[0], p[1], p[2]};
    return out;
}

std::optional<Category> parse_category(std::string_view name) {
    if (name == "perceptually_uniform") return Category::PerceptuallyUniform;
    if (name == "sequential") return Category::Sequential;
    if (name == "diverging") return Category::Diverging;
    if (name == "cyclic") return Category::Cyclic;
    if (name == "miscellaneous") return Category::Miscellaneous;
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<Rgb>> colormap_table(std::string_view name) {
    // The exact name is tried first, so a registered name that itself ends in "_r" is returned as
    // stored rather than as a reversed table.
    if (const Colormap* c = find_colormap(name)) return table_of(*c);
    // Only one "_r" is ever stripped, so "viridis_r_r" is unknown.
    if (name.size() >= 2 && name.ends_with("_r")) {
        if (const Colormap* c = find_colormap(name.substr(0, name.size() - 2))) {
            std::vector<Rgb> table = table_of(*c);
            std::reverse(table.begin(), table.end());
            return table;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> list_colormaps(std::optional<std::string_view> category) {
    std::vector<std::string_view> names;
    std::optional<Category> wanted;
    if (category) {
        wanted = parse_category(*category);
        if (!wanted) return names;
    }
    for (const Colormap& c : COLORMAPS)
        if (!wanted || c.category == *wanted) names.push_back(c.name);
    return names;
}

std::vector<std::string_view> list_palettes() {
    std::vector<std::string_view> names;
    names.reserve(PALETTES.size());
    for (const Palette& p : PALETTES) names.push_back(p.name);
    return names;
}

std::optional<std::vector<Rgb>> categorical_palette(std::string_view name) {
    for (const Palette& p : PALETTES) {
        if (p.name != name) continue;
        std::vector<Rgb> colors(p.count);
        // Entry i occupies bytes 3i, 3i+1 and 3i+2 of colors; the first palette whose name matches
        // wins.
        for (size_t i = 0; i < p.count; ++i) colors[i] = {p.colors[3 * i], p.colors[3 * i + 1], p.colors[3 * i + 2]};
        return colors;
    }
    return std::nullopt;
}

}  // namespace tessivor_color::registry
