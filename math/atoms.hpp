// Atoms: the class of each item of a math list, the item record, and the
// assembly of a list into one box with the inter-atom spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "math/box.hpp"

namespace tessivor_math {

// The value is the row and column of the spacing table.
enum class AtomClass : uint8_t { Ord = 0, Op = 1, Bin = 2, Rel = 3, Open = 4, Close = 5, Punct = 6, Inner = 7 };

struct Item {
    MathBox box;
    bool is_space = false;          // an explicit space: no class spacing, skipped by the Bin rule
    std::optional<bool> limits;     // set by \limits and \nolimits
    AtomClass cls = AtomClass::Ord;
};

// The TeX space between two neighbouring classes, in points, for a list at
// `level` (0 text, 1 script, 2 scriptscript) and `size`.
float class_space(AtomClass left, AtomClass right, uint32_t level, float size);

// Concatenates the items on one baseline: Bin atoms that cannot be binary
// become Ord, then the class spaces go between neighbours.
MathBox assemble(std::vector<Item>&& items, uint32_t level, float size);

}  // namespace tessivor_math
