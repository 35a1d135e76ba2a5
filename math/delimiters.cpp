// Delimiters grown to the material they enclose: \left...\right groups and
// the matrix environments, whose cells sit on a grid centred on the axis.
#include "math/engine.hpp"

namespace tessivor_math {

namespace {

// The character of a \left or \right delimiter token.
std::optional<char32_t> delimiter(std::u32string_view token) {
    // A one-character token is a delimiter only if listed; '.' stands for no delimiter.
    if (token.size() == 1) {
        switch (token[0]) {
        case '(': case ')': case '[': case ']': case '{': case '}': case '|': case '/': case '.':
            return token[0];
        default: return std::nullopt;
        }
    }
    static constexpr std::pair<std::u32string_view, char32_t> NAMED[] = {
        {U"Vert", 0x2016},   {U"backslash", 0x005C}, {U"downarrow", 0x2193}, {U"langle", 0x27E8},
        {U"lbrace", 0x007B}, {U"lceil", 0x2308},     {U"lfloor", 0x230A},    {U"rangle", 0x27E9},
        {U"rbrace", 0x007D}, {U"rceil", 0x2309},     {U"rfloor", 0x230B},    {U"uparrow", 0x2191},
        {U"vert", 0x007C},
    };
    // Named delimiters are found by a linear scan; an unknown name gives nullopt.
    for (const auto& [name, ch] : NAMED)
        if (name == token) return ch;
    return std::nullopt;
}

// The delimiter characters an environment is wrapped in ('.' for none) and whether its cells are
// left aligned instead of centred.
struct Environment {
    char32_t left, right;
    bool left_aligned;
};

Environment environment_kind(std::u32string_view name) {
    if (name == U"pmatrix") return {'(', ')', false};
    if (name == U"bmatrix") return {'[', ']', false};
    if (name == U"Bmatrix") return {'{', '}', false};
    if (name == U"vmatrix") return {'|', '|', false};
    if (name == U"Vmatrix") return {0x2016, 0x2016, false};
    if (name == U"cases") return {'{', '.', true};
    // Any other name gets no delimiters and centred cells.
    return {'.', '.', false};
}

}  // namespace

std::pair<char32_t, size_t> Engine::read_delim(size_t pos, size_t end) const {
    if (pos >= end) return {'.', pos};
    size_t p = pos;
    while (p < end && at(p) == ' ') ++p;
    if (p == end) return {'.', end};
    if (at(p) == '\\') {
        auto [name, next] = read_command(p, end);
        return {delimiter(name).value_or('.'), next};
    }
    const char32_t ch = at(p);
    // An unknown named delimiter becomes '.', but an unlisted single character is kept as its own
    // delimiter.
    return {delimiter(std::u32string_view(&ch, 1)).value_or(ch), p + 1};
}

// Skips nested \left...\right pairs by counting; stop is the index of the matching \right's
// backslash and next is after its delimiter. With no match the group runs to end with no right
// delimiter.
Engine::RightSpan Engine::read_until_right(size_t pos, size_t end) const {
    size_t nesting = 0;
    size_t i = pos;
    while (i < end) {
        if (at(i) != '\\') {
            ++i;
            continue;
        }
        auto [name, next] = read_command(i, end);
        if (name == U"left") {
            ++nesting;
        } else if (name == U"right") {
            if (nesting == 0) {
                auto [right, after] = read_delim(next, end);
                return {pos, i, right, after};
            }
            --nesting;
        }
        i = next;
    }
    return {pos, end, '.', end};
}

std::pair<Item, size_t> Engine::left_right(size_t pos, size_t end, Style style) {
    auto [left, after_left] = read_delim(pos, end);
    const RightSpan group = read_until_right(after_left, end);
    MathBox inner = parse_group(group.start, group.stop, style);
    return {Item{make_delim(std::move(inner), left, group.right, style.size), false, std::nullopt, AtomClass::Inner},
            group.next};
}

MathBox Engine::stretchy_delim(char32_t ch, float size, float height, float axis) const {
    const MathFont& face = face_for(ch);
    // A character the face lacks falls back to glyph 0; the vertical variant is picked for the
    // wanted height and passed with the axis height to axis_glyph.
    const uint16_t g = face.glyph(ch).value_or(0);
    return axis_glyph(face, g, face.vertical_variant(g, size, height), ch, size, axis);
}

MathBox Engine::make_delim(MathBox&& inner, char32_t left, char32_t right, float size) const {
    const float a = math_constant(math_, MathConstants::AXIS_HEIGHT, size, 0.25f * size);
    // The wanted height is symmetric about the axis: twice the larger of the inner's extent above
    // and below it, never negative. At size 10 with the axis at 2.5, ascent 7 and depth 2 give 2 ×
    // 4.5 = 9.
    const float wanted = 2 * fmax_nan<float>(fmax_nan<float>(inner.ascent - a, inner.depth + a), 0);
    const float gap = 0.05f * size;
    MathBox box;
    float x = 0;
    if (left != '.') {
        MathBox l = stretchy_delim(left, size, wanted, a);
        box.ascent = fmax_nan<float>(0, l.ascent);
        box.depth = fmax_nan<float>(0, l.depth);
        // The inner starts one gap, 0.05 of the size, to the right of the left delimiter.
        x = l.width + gap;
        place(box, std::move(l), 0, 0);
    } else {
        // Without a left delimiter the inner's first glyph stays visible for script kerning; with
        // one it stays empty.
        box.first_glyph = inner.first_glyph;
    }
    box.ascent = fmax_nan<float>(box.ascent, inner.ascent);
    box.depth = fmax_nan<float>(box.depth, inner.depth);
    box.italic_correction = inner.italic_correction;
    box.last_glyph = inner.last_glyph;
    const float inner_width = inner.width;
    place(box, std::move(inner), x, 0);
    x = x + inner_width;
    if (right != '.') {
        x = x + gap;
        MathBox r = stretchy_delim(right, size, wanted, a);
        box.ascent = fmax_nan<float>(box.ascent, r.ascent);
        box.depth = fmax_nan<float>(box.depth, r.depth);
        // A right delimiter ends the box, so the inner's italic correction and last glyph no
        // longer apply.
        box.italic_correction = 0;
        box.last_glyph.reset();
        const float r_width = r.width;
        place(box, std::move(r), x, 0);
        x = x + r_width;
    }
    box.width = x;
    return box;
}

std::pair<Item, size_t> Engine::environment(size_t pos, size_t end, Style style) {
    const ArgSpan name = read_arg(pos, end);
    const Environment kind = environment_kind(std::u32string_view(chars_).substr(name.start, name.end - name.start));

    // The body runs to the \end that closes this environment.
    const size_t body_start = name.next;
    // Without a matching \end the body runs to end and reading resumes there.
    size_t body_end = end, next = end, nesting = 0;
    for (size_t i = body_start; i < end;) {
        if (at(i) != '\\') {
            ++i;
            continue;
        }
        auto [command, after] = read_command(i, end);
        if (command == U"begin" || command == U"end") {
            // The argument of each \begin and \end is consumed, so next lands after the closing
            // \end's name.
            const size_t skipped = read_arg(after, end).next;
            if (command == U"begin") {
                ++nesting;
            } else if (nesting == 0) {
                body_end = i;
                next = skipped;
                break;
            } else {
                --nesting;
            }
            i = skipped;
        } else {
            i = after;
        }
    }

    // Cells, split at & and \\ outside braces; a blank last cell of a row
    // without cells adds no row.
    using Span = std::pair<size_t, size_t>;
    std::vector<std::vector<Span>> rows;
    std::vector<Span> row;
    size_t cell_start = body_start;
    long depth = 0;
    for (size_t i = body_start; i < body_end;) {
        const char32_t ch = at(i);
        if (ch == '{') {
            ++depth;
        } else if (ch == '}') {
            --depth;
        } else if (ch == '&' && depth == 0) {
            row.emplace_back(cell_start, i);
            cell_start = ++i;
            continue;
        } else if (ch == '\\') {
            if (depth == 0 && i + 1 < body_end && at(i + 1) == '\\') {
                row.emplace_back(cell_start, i);
                rows.push_back(std::move(row));
                row.clear();
                cell_start = i += 2;
                continue;
            }
            // Any other command is skipped whole, as read_command reads it, so its characters
            // never split a cell.
            i = read_command(i, body_end).second;
            continue;
        }
        ++i;
    }
    bool blank = true;
    for (size_t i = cell_start; i < body_end; ++i) blank = blank && at(i) == ' ';
    if (!(blank && row.empty())) {
        row.emplace_back(cell_start, std::max(cell_start, body_end));
        rows.push_back(std::move(row));
    }

    // The cells, typeset at the environment's own level and size.
    const float size = style.size;
    std::vector<std::vector<MathBox>> cells(rows.size());
    size_t columns = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const auto& [a, b] : rows[r]) cells[r].push_back(parse_group(a, b, style));
        // Rows may hold different numbers of cells; the grid has as many columns as the longest
        // row.
        columns = std::max(columns, cells[r].size());
    }
    std::vector<float> column_width(columns, 0.0f), row_ascent(rows.size(), 0.0f), row_depth(rows.size(), 0.0f);
    for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t j = 0; j < cells[r].size(); ++j) {
            column_width[j] = fmax_nan<float>(column_width[j], cells[r][j].width);
            row_ascent[r] = fmax_nan<float>(row_ascent[r], cells[r][j].ascent);
            row_depth[r] = fmax_nan<float>(row_depth[r], cells[r][j].depth);
        }
    }

    MathBox grid;
    // An environment with no rows gives an empty grid of zero size.
    if (!cells.empty()) {
        const float a = math_constant(math_, MathConstants::AXIS_HEIGHT, size, 0.25f * size);
        const float column_gap = 0.6f * size, row_gap = 0.35f * size, side = 0.16f * size;
        float height = 0;
        for (size_t r = 0; r < cells.size(); ++r) height = height + (row_ascent[r] + row_depth[r]);
        // Every row holds at least one cell, so rows and columns are both at least 1 here and the
        // minus-one gap counts cannot wrap.
        height = height + row_gap * float(cells.size() - 1);
        float width = 0;
        for (float w : column_width) width = width + w;
        width = width + column_gap * float(columns - 1) + 2 * side;

        // The grid is centred vertically on the axis: with the axis at 2.5 and a height of 20, the
        // top is at -12.5, the ascent 12.5 and the depth 7.5.
        float top = -(a + height / 2);
        for (size_t r = 0; r < cells.size(); ++r) {
            const float baseline = top + row_ascent[r];
            float x = side;
            for (size_t j = 0; j < cells[r].size(); ++j) {
                MathBox& cell = cells[r][j];
                // Centred cells share the spare width of their column equally on both sides.
                const float dx = kind.left_aligned ? x : x + (column_width[j] - cell.width) / 2;
                place(grid, std::move(cell), dx, baseline);
                // x advances by the full column width, so the cells of a short row stay in their
                // columns.
                x = x + (column_width[j] + column_gap);
            }
            top = baseline + row_depth[r] + row_gap;
        }
        grid.width = width;
        grid.ascent = a + height / 2;
        grid.depth = fmax_nan<float>(height / 2 - a, 0);
    }
    // Only an environment with neither delimiter returns the bare grid; cases gets just the left
    // brace.
    MathBox box = kind.left == '.' && kind.right == '.' ? std::move(grid)
                                                       : make_delim(std::move(grid), kind.left, kind.right, size);
    // The result is one Inner atom; reading resumes after the closing \end's argument.
    return {Item{std::move(box), false, std::nullopt, AtomClass::Inner}, next};
}

}  // namespace tessivor_math
