// Storage invariants of the built-in colormap registry that Python cannot see:
// table offsets, table order, family codes and palette families.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "color/registry.hpp"

using namespace tessivor_color::registry;

TEST(ColorRegistry, TablesAreStoredInOrderOfFirstUse) {
    // Walking the sorted names, every offset is either one already seen (an
    // alias) or the next table in the block; the block ends with the last.
    std::set<uint32_t> seen;
    uint32_t next = 0;
    for (const Colormap& c : COLORMAPS) {
        ASSERT_EQ(c.table % TABLE_BYTES, 0u) << c.name;
        if (seen.count(c.table)) continue;
        EXPECT_EQ(c.table, next) << c.name;
        seen.insert(c.table);
        next += TABLE_BYTES;
    }
    EXPECT_EQ(seen.size(), TABLE_COUNT);
    EXPECT_EQ(next, COLORMAP_RGB.size());
    EXPECT_EQ(COLORMAPS.front().name, "Blues");
    EXPECT_EQ(COLORMAPS.front().table, 0u);
    EXPECT_EQ(COLORMAPS.back().name, "winter");
    EXPECT_EQ(COLORMAPS.back().table, (TABLE_COUNT - 1) * TABLE_BYTES);
}

TEST(ColorRegistry, NamesAreSortedAndUnique) {
    for (size_t i = 1; i < COLORMAPS.size(); ++i) EXPECT_LT(COLORMAPS[i - 1].name, COLORMAPS[i].name);
    for (size_t i = 1; i < PALETTES.size(); ++i) EXPECT_LT(PALETTES[i - 1].name, PALETTES[i].name);
}

TEST(ColorRegistry, AliasesShareOffsets) {
    auto offset = [](std::string_view name) {
        for (const Colormap& c : COLORMAPS)
            if (c.name == name) return c.table;
        ADD_FAILURE() << name;
        return uint32_t(-1);
    };
    EXPECT_EQ(offset("Grays"), offset("Greys"));
    EXPECT_EQ(offset("grays"), offset("Greys"));
    EXPECT_EQ(offset("gist_grey"), offset("gist_gray"));
    EXPECT_EQ(offset("gist_yerg"), offset("gist_yarg"));
    EXPECT_EQ(offset("grey"), offset("gray"));
    EXPECT_NE(offset("gray"), offset("gist_gray"));
}

TEST(ColorRegistry, FamilyCodes) {
    for (const Colormap& c : COLORMAPS) {
        uint8_t want = c.name.starts_with("cet_") ? 1 : c.name.starts_with("cmo_") ? 2 : 0;
        EXPECT_EQ(c.family, want) << c.name;
    }
    for (const Palette& p : PALETTES) {
        uint8_t want = p.name.starts_with("cet_glasbey") ? 1 : p.name.starts_with("sns_") ? 3 : 0;
        EXPECT_EQ(p.family, want) << p.name;
    }
}
