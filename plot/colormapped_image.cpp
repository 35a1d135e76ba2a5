#include "plot/colormapped_image.hpp"

#include <limits>
#include <new>
#include <optional>

#include "base/limits.hpp"
#include "plot/scale.hpp"

namespace tessivor_core {

void add_colormapped_image(SceneBuilder& builder, std::span<const double> values, uint32_t width, uint32_t height,
                           double vmin, double vmax, std::vector<uint8_t> lut, bool origin_upper, double x, double y,
                           double w, double h, std::string_view norm, bool flip_x) {
    const ColorMapper mapper(lut, vmin, vmax, norm);
    const size_t wide = width, pixels = size_t(width) * height;
    // Walks the grid in output order, calling visit(output index, source index).
    auto walk = [&](auto&& visit) {
        for (size_t r = 0; r < height; ++r) {
            const size_t source_row = origin_upper ? r : height - 1 - r;
            for (size_t c = 0; c < wide; ++c) {
                const size_t source_col = flip_x ? wide - 1 - c : c;
                visit(r * wide + c, source_row * wide + source_col);
            }
        }
    };
    if (values.size() < pixels) {
        // Too few values: report the first missing one the walk reaches (after
        // any table error before it) without allocating the image.
        walk([&](size_t, size_t source) {
            check_index(source, values.size());
            mapper.map(values[source]);
        });
    }
    // Sizes whose byte count overflows could never be allocated.
    const std::optional<size_t> bytes = rgba_bytes(width, height);
    if (!bytes) throw std::bad_alloc();
    std::vector<uint8_t> rgba(*bytes, 0);
    std::vector<float> field(pixels, std::numeric_limits<float>::quiet_NaN());
    walk([&](size_t out, size_t source) {
        if (auto m = mapper.map(values[source])) {
            field[out] = m->value;
            rgba[out * 4] = m->color.r;
            rgba[out * 4 + 1] = m->color.g;
            rgba[out * 4 + 2] = m->color.b;
            rgba[out * 4 + 3] = m->color.a;
        }
    });
    ImageNode node;
    node.image = ImageData{share(std::move(rgba)), nullptr, nullptr, width, height}.with_field(std::move(field),
                                                                                                std::move(lut));
    node.x0 = fmin_nan(x, x + w);
    node.x1 = fmax_nan(x, x + w);
    node.y0 = fmin_nan(y, y + h);
    node.y1 = fmax_nan(y, y + h);
    builder.push_node(Node{std::move(node)});
}

}  // namespace tessivor_core
