// The commands that build structures around their material: fractions and
// binomials, radicals, \left...\right groups and environments, accents.
// Their arguments are read as the full constructions read them and are set
// one after another on the baseline.
#include "math/engine.hpp"

namespace tessivor_math {

namespace {

// The boxes side by side, as one Ord list.
Layout side_by_side(std::vector<Layout>&& boxes, uint32_t level, float size) {
    // Each layout becomes an Ord item, so assemble spaces the parts as ordinary atoms in the given
    // order.
    std::vector<Item> items;
    items.reserve(boxes.size());
    for (Layout& b : boxes) items.push_back(Item{std::move(b), false, std::nullopt, AtomClass::Ord});
    return assemble(std::move(items), level, size);
}

// The character of a \left or \right delimiter token.
std::optional<char32_t> delimiter(std::u32string_view token) {
    // A one-character token is a delimiter only from this fixed set. The set includes '.', which
    // callers treat as no delimiter.
    if (token.size() == 1) {
        switch (token[0]) {
        case '(': case ')': case '[': case ']': case '{': case '}': case '|': case '/': case '.':
            return token[0];
        default: return std::nullopt;
        }
    }
    // Matched by linear search against the command name as read_command yields it, without a
    // backslash.
    static constexpr std::pair<std::u32string_view, char32_t> NAMED[] = {
        {U"Vert", 0x2016},     {U"backslash", 0x005C}, {U"downarrow", 0x2193}, {U"langle", 0x27E8},
        {U"lbrace", 0x007B},   {U"lceil", 0x2308},     {U"lfloor", 0x230A},    {U"rangle", 0x27E9},
        {U"rbrace", 0x007D},   {U"rceil", 0x2309},     {U"rfloor", 0x230B},    {U"uparrow", 0x2191},
        {U"vert", 0x007C},
    };
    for (const auto& [name, ch] : NAMED)
        if (name == token) return ch;
    return std::nullopt;
}

}  // namespace

// The numerator and denominator spans are read one after the other and set side by side in that
// order. Parsing resumes after the denominator. A binomial is an Inner atom, a fraction an Ord.
std::pair<Item, size_t> Engine::fraction(bool binomial, size_t pos, size_t end, uint32_t style, uint32_t level,
                                         bool display, float size) {
    ArgSpan num = read_arg(pos, end);
    ArgSpan den = read_arg(num.next, end);
    std::vector<Layout> parts;
    parts.push_back(parse_arg(num, style, level, display, size));
    parts.push_back(parse_arg(den, style, level, display, size));
    return {Item{side_by_side(std::move(parts), level, size), false, std::nullopt,
                 binomial ? AtomClass::Inner : AtomClass::Ord},
            den.next};
}

std::pair<Item, size_t> Engine::radical(size_t pos, size_t end, uint32_t style, uint32_t level, bool display,
                                        float size) {
    std::vector<Layout> parts;
    // An optional index in brackets may follow spaces and ends at the first ']'. If no ']' comes
    // before end, the '[' is not an index and the radicand is read from pos.
    size_t p = pos;
    while (p < end && at(p) == ' ') ++p;
    size_t radicand_from = pos;
    if (p < end && at(p) == '[') {
        size_t close = p + 1;
        while (close < end && at(close) != ']') ++close;
        if (close < end) {
            parts.push_back(parse_group(p + 1, close, style, level, display, size));
            radicand_from = close + 1;
        }
    }
    ArgSpan radicand = read_arg(radicand_from, end);
    parts.push_back(parse_arg(radicand, style, level, display, size));
    return {Item{side_by_side(std::move(parts), level, size), false, std::nullopt, AtomClass::Ord}, radicand.next};
}

// Returns a delimiter and the position after it. Nothing but spaces gives '.'. A command maps
// through delimiter, and an unknown name becomes '.'. Any other single character is kept as
// itself, so "\right>" gives '>'.
std::pair<char32_t, size_t> Engine::read_delim(size_t pos, size_t end) const {
    if (pos >= end) return {'.', pos};
    size_t p = pos;
    while (p < end && at(p) == ' ') ++p;
    if (p == end) return {'.', end};
    if (at(p) == '\\') {
        auto [name, next] = read_command(p);
        return {delimiter(name).value_or('.'), next};
    }
    const char32_t ch = at(p);
    return {delimiter(std::u32string_view(&ch, 1)).value_or(ch), p + 1};
}

// Nested \left ... \right pairs are counted, so only the \right at depth 0 closes the group. The
// span stops before that \right, and parsing resumes after its delimiter. Without a match the
// group runs to end with '.' as the right delimiter.
Engine::RightSpan Engine::read_until_right(size_t pos, size_t end) const {
    size_t nesting = 0;
    size_t i = pos;
    while (i < end) {
        if (at(i) != '\\') {
            ++i;
            continue;
        }
        auto [name, next] = read_command(i);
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

std::pair<Item, size_t> Engine::left_right(size_t pos, size_t end, uint32_t style, uint32_t level, bool display,
                                           float size) {
    auto [left, after_left] = read_delim(pos, end);
    RightSpan group = read_until_right(after_left, end);
    std::vector<Layout> parts;
    // A '.' delimiter adds no box. The other delimiters are set as plain glyphs at the list size.
    if (left != '.') parts.push_back(math_glyph_box(left, size));
    parts.push_back(parse_group(group.start, group.stop, style, level, display, size));
    if (group.right != '.') parts.push_back(math_glyph_box(group.right, size));
    return {Item{side_by_side(std::move(parts), level, size), false, std::nullopt, AtomClass::Inner}, group.next};
}

std::pair<Item, size_t> Engine::environment(size_t pos, size_t end, uint32_t style, uint32_t level, bool display,
                                            float size) {
    // The environment's name is read as an argument, but the layout does not depend on it.
    ArgSpan name = read_arg(pos, end);
    // The body runs to the \end that closes this environment.
    const size_t body_start = name.next;
    size_t body_end = end, next = end, nesting = 0;
    for (size_t i = body_start; i < end;) {
        if (at(i) != '\\') {
            ++i;
            continue;
        }
        auto [command, after] = read_command(i);
        if (command == U"begin" || command == U"end") {
            // The name argument of each \begin and \end is skipped, so its braces never reach the
            // scan. Without a closing \end, the body runs to end and parsing resumes there.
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

    // Cells, split at & and \\ outside braces; a final empty cell of a row
    // without cells adds no row.
    std::vector<std::vector<std::pair<size_t, size_t>>> rows;
    std::vector<std::pair<size_t, size_t>> row;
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
            // Any other command is skipped whole through read_command, so its characters are not
            // tested as separators.
            i = read_command(i).second;
            continue;
        }
        ++i;
    }
    // Example: "a&b\\c" gives rows [a, b] and [c]. A body ending in "a\\" gives the single row
    // [a]. "a&" gives the row [a, empty], because that row already has a cell.
    bool blank = true;
    for (size_t i = cell_start; i < body_end; ++i) blank = blank && at(i) == ' ';
    if (!(blank && row.empty())) {
        row.emplace_back(cell_start, std::max(cell_start, body_end));
        rows.push_back(std::move(row));
    }

    std::vector<Layout> parts;
    // All cells are flattened row by row into one Inner list, with no alignment between rows.
    for (const auto& r : rows)
        for (const auto& [a, b] : r) parts.push_back(parse_group(a, b, style, level, display, size));
    return {Item{side_by_side(std::move(parts), level, size), false, std::nullopt, AtomClass::Inner}, next};
}

std::pair<Item, size_t> Engine::accent(uint32_t which, size_t pos, size_t end, uint32_t style, uint32_t level,
                                       bool display, float size) {
    ArgSpan arg = read_arg(pos, end);
    // The italic correction and edge glyphs are cleared. A script after an accented atom therefore
    // gets no italic offset and no cut-in kern from the base's glyphs.
    Layout base = parse_arg(arg, style, level, display, size);
    base.italic_correction = 0;
    base.first_glyph.reset();
    base.last_glyph.reset();
    return {Item{std::move(base), false, std::nullopt, AtomClass::Ord}, arg.next};
}

}  // namespace tessivor_math
