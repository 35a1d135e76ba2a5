// Accents drawn as strokes and small squares above their base, centred on
// the base's box.
#include "math/engine.hpp"
#include "math/vocabulary.hpp"

namespace tessivor_math {

namespace {

// An open polyline stroked with round caps and joins.
Draw stroke_poly(std::initializer_list<std::pair<float, float>> points, float width) {
    Path path;
    bool first = true;
    for (auto [x, y] : points) {
        const tessivor_core::Point p{x, y};
        // The first point starts the path and each later one adds a straight segment to it.
        if (first) path.push_back(tessivor_core::MoveTo{p});
        else path.push_back(tessivor_core::LineTo{p});
        first = false;
    }
    // The colour stays empty, so the stroke takes the label's colour.
    return Draw{Draw::Stroke{std::move(path), width}, {}};
}

// A filled square of half-side q centred on (cx, cy).
Draw square(float cx, float cy, float q) { return Draw{Draw::Fill{rect_path(cx - q, cy - q, cx + q, cy + q)}, {}}; }

}  // namespace

std::pair<Item, size_t> Engine::accent(uint32_t which, size_t pos, size_t end, Style style) {
    const ArgSpan arg = read_arg(pos, end);
    MathBox base = parse_arg(arg, style);
    const float size = style.size;
    const Accent shape = Accent(which);

    // The stroke width is 5.5% of the size but never under 0.7: at size 10 it is 0.7, at size 20
    // it is 1.1.
    const float t = fmax_nan<float>(0.055f * size, 0.7f);
    const float cx = base.width / 2;
    // y grows downwards, so these lie above the baseline: for size 10 and a base ascent of 7, yb
    // is -7.5, yt -9.1 and ym -8.3.
    const float yb = -(base.ascent + 0.05f * size);
    const float yt = yb - 0.16f * size;
    const float ym = yb - 0.08f * size;
    const bool wide = shape == Accent::Bar || shape == Accent::Overline || shape == Accent::Vec ||
                      shape == Accent::WideHat || shape == Accent::WideTilde;
    // Wide accents span at least the base; others take 90% of it, kept between 0.3 and 0.66 of the
    // size: at size 10 a base 20 wide gets a 6.6-wide accent.
    const float w = wide ? fmax_nan<float>(base.width, 0.4f * size)
                         : std::min(fmax_nan<float>(0.9f * base.width, 0.3f * size), 0.66f * size);
    const float l = cx - w / 2, r = cx + w / 2;

    MathBox box;
    box.width = base.width;
    // 0.21 of the size is 0.05 + 0.16, so the new ascent reaches yt, the top line of the accent
    // shapes.
    box.ascent = base.ascent + 0.21f * size;
    box.depth = base.depth;
    // The base goes first into the empty box, so its draws move over whole and the accent draws
    // follow them.
    place(box, std::move(base), 0, 0);
    std::vector<Draw>& out = box.draws;
    switch (shape) {
    case Accent::Hat:
    case Accent::WideHat: out.push_back(stroke_poly({{l, yb}, {cx, yt}, {r, yb}}, t)); break;
    case Accent::Check: out.push_back(stroke_poly({{l, yt}, {cx, yb}, {r, yt}}, t)); break;
    case Accent::Tilde:
    case Accent::WideTilde:
        out.push_back(stroke_poly({{l, ym}, {l + w / 4, yt}, {cx, ym}, {r - w / 4, yb}, {r, ym}}, t));
        break;
    case Accent::Acute: out.push_back(stroke_poly({{cx - 0.28f * w, yb}, {cx + 0.28f * w, yt}}, t)); break;
    case Accent::Grave: out.push_back(stroke_poly({{cx - 0.28f * w, yt}, {cx + 0.28f * w, yb}}, t)); break;
    case Accent::Breve:
        out.push_back(stroke_poly({{l, yt}, {l + 0.22f * w, yb}, {r - 0.22f * w, yb}, {r, yt}}, t));
        break;
    case Accent::Bar:
    case Accent::Overline: out.push_back(stroke_poly({{l, yb}, {r, yb}}, t)); break;
    case Accent::Vec: {
        const float k = std::min(0.34f * w, 0.22f * size);
        out.push_back(stroke_poly({{l, ym}, {r, ym}}, t));
        out.push_back(stroke_poly({{r - k, ym - 0.088f * size}, {r, ym}, {r - k, ym + 0.088f * size}}, t));
        break;
    }
    case Accent::Dot: out.push_back(square(cx, ym, 1.1f * t)); break;
    case Accent::Ddot:
        out.push_back(square(cx - 0.26f * w, ym, 1.1f * t));
        out.push_back(square(cx + 0.26f * w, ym, 1.1f * t));
        break;
    }
    return {Item{std::move(box), false, std::nullopt, AtomClass::Ord}, arg.next};
}

}  // namespace tessivor_math
