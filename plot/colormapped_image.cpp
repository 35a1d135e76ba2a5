#include "plot/colormapped_image.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "base/buffer.hpp"
#include "base/limits.hpp"
#include "base/pool.hpp"
#include "plot/scale.hpp"

namespace tessivor_core {

namespace {

// Output pixels one task maps: whole rows, about 64K pixels.
constexpr size_t BLOCK_PIXELS = size_t(1) << 16;

// A buffer of n items for a pass that writes every one of them, in huge
// pages when large. A FieldValues is left unwritten until that pass; a byte
// vector, the type the pixels are shared in, is zeroed first.
template <class Vector>
Vector buffer_for(size_t n) {
    Vector v;
    v.reserve(n);
    advise_huge_pages(v.data(), n * sizeof(typename Vector::value_type));
    v.resize(n);
    return v;
}

}  // namespace

void add_colormapped_image(SceneBuilder& builder, std::span<const double> values, uint32_t width, uint32_t height,
                           double vmin, double vmax, std::vector<uint8_t> lut, bool origin_upper, double x, double y,
                           double w, double h, std::string_view norm, bool flip_x) {
    const ColorMapper mapper(lut, vmin, vmax, norm);
    const size_t wide = width, pixels = size_t(width) * height;
    const auto source_row = [&](size_t r) { return origin_upper ? r : height - 1 - r; };
    const auto source_col = [&](size_t c) { return flip_x ? wide - 1 - c : c; };
    // With too few values, or a table too short for some entry, the walk in
    // output order reports the first read that fails, and nothing is made.
    // With both whole no read can fail, and the rows are mapped in blocks on
    // the pool.
    if (values.size() < pixels || lut.size() < 1024) {
        for (size_t r = 0; r < height; ++r)
            for (size_t c = 0; c < wide; ++c) {
                const size_t source = source_row(r) * wide + source_col(c);
                check_index(source, values.size());
                mapper.map(values[source]);
            }
    }
    // Sizes whose byte count overflows could never be allocated.
    const std::optional<size_t> bytes = rgba_bytes(width, height);
    if (!bytes) throw std::bad_alloc();
    // Renderers resample in value space only with a whole table; without one
    // the field would never be read.
    const bool keep_field = lut.size() == 1024;
    std::vector<uint8_t> rgba = buffer_for<std::vector<uint8_t>>(*bytes);
    FieldValues field = keep_field ? buffer_for<FieldValues>(pixels) : FieldValues{};
    const size_t rows_per_block = wide == 0 ? 1 : std::max<size_t>(1, BLOCK_PIXELS / wide);
    const size_t blocks = pixels == 0 ? 0 : (size_t(height) + rows_per_block - 1) / rows_per_block;
    // The table's entries as whole pixels (entries past a short table are
    // never reached: the walk above made sure).
    std::array<std::array<uint8_t, 4>, 256> entries{};
    for (size_t i = 0; i < 256 && 4 * i + 3 < lut.size(); ++i) std::memcpy(entries[i].data(), &lut[4 * i], 4);
    pool::for_each(blocks, blocks > 1, [&](size_t block) {
        const size_t r0 = block * rows_per_block, r1 = std::min<size_t>(height, r0 + rows_per_block);
        for (size_t r = r0; r < r1; ++r) {
            const double* in = values.data() + source_row(r) * wide;
            uint8_t* px = rgba.data() + r * wide * 4;
            float* out = keep_field ? field.data() + r * wide : nullptr;
            for (size_t c = 0; c < wide; ++c, px += 4) {
                const ColorMapper::Position p = mapper.position(in[source_col(c)]);
                // Transparent black where there is no entry.
                static constexpr std::array<uint8_t, 4> NONE{};
                std::memcpy(px, p.index < 0 ? NONE.data() : entries[size_t(p.index)].data(), 4);
                if (out) out[c] = p.value;
            }
        }
    });
    ImageNode node;
    node.image = ImageData{share(std::move(rgba)), nullptr, nullptr, width, height};
    if (keep_field) node.image = std::move(node.image).with_field(std::move(field), std::move(lut));
    node.x0 = fmin_nan(x, x + w);
    node.x1 = fmax_nan(x, x + w);
    node.y0 = fmin_nan(y, y + h);
    node.y1 = fmax_nan(y, y + h);
    builder.push_node(Node{std::move(node)});
}

}  // namespace tessivor_core
