// The engine that typesets one math segment: its faces, its characters, the
// item loop, the command dispatcher and the constructions the commands build.
// One file per family of constructs implements the members.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "math/atoms.hpp"
#include "math/math_font.hpp"
#include "math/math_fonts.hpp"
#include "math/style.hpp"

namespace tessivor_math {

// The characters [start, end) of an argument; parsing goes on at next.
struct ArgSpan {
    size_t start = 0, end = 0, next = 0;
};

class Engine {
public:
    // text is the segment's UTF-8 text (never empty).
    Engine(const MathFont& math, const MathFont* alternate, const MathFonts& fonts, std::string_view text);

    // The atoms of [start, end) in the style; a style switch in the list
    // holds for the rest of it.
    std::vector<Item> parse_items(size_t start, size_t end, Style style);
    // parse_items and assemble at the style's level and size.
    MathBox parse_group(size_t start, size_t end, Style style);

    size_t length() const { return chars_.size(); }
    const std::vector<std::string>& unknown_names() const { return unknown_; }

    // Glyph boxes (faces.cpp).
    std::optional<MathBox> plain_glyph_box(const MathFont* face, char32_t ch, bool italic, float size) const;
    MathBox math_glyph_box(char32_t ch, float size) const;
    MathBox styled_glyph_box(char32_t ch, Alphabet alphabet, float size) const;

    // Large operators and upright words (operators.cpp).
    MathBox op_glyph(char32_t ch, bool display, float size) const;
    // Glyph v (a variant of g, the glyph of ch) of a face, its vertical
    // centre on the axis: a glyph run when v is g itself, else an outline.
    MathBox axis_glyph(const MathFont& face, uint16_t g, uint16_t v, char32_t ch, float size, float axis) const;
    MathBox upright_run(std::u32string_view text, float size) const;

private:
    // Item loop (engine.cpp).
    char32_t at(size_t i) const;
    // The name of the command whose backslash is at pos, read within
    // [pos, end), and the position after it.
    std::pair<std::u32string_view, size_t> read_command(size_t pos, size_t end) const;
    // The position of the brace that closes the one at `open` within
    // [open, end), or end when it is not closed there: a group never reaches
    // past the range it starts in.
    size_t group_end(size_t open, size_t end) const;
    // One script after ^ or _ at pos: its box and the position after it.
    std::pair<MathBox, size_t> read_script(size_t pos, size_t end, Style script);
    size_t attach_scripts(std::vector<Item>& items, size_t pos, size_t end, Style style);
    // The size ratio from a list at `level` to its scripts.
    float script_ratio(uint32_t level) const;
    // The style of scripts, fraction parts and radical degrees of a list in
    // `style`: one level down (at most scriptscript), never below 4 points,
    // display off.
    Style script_style(Style style) const;

    // Dispatcher (commands.cpp).
    std::pair<std::optional<Item>, size_t> parse_command(size_t pos, size_t end, Style style);
    ArgSpan read_arg(size_t pos, size_t end) const;
    MathBox parse_arg(const ArgSpan& arg, Style style);

    // The constructions (fractions.cpp, delimiters.cpp, accents.cpp, text_color.cpp).
    std::pair<Item, size_t> fraction(bool binomial, size_t pos, size_t end, Style style);
    std::pair<Item, size_t> radical(size_t pos, size_t end, Style style);
    MathBox make_radical(MathBox&& radicand, std::optional<MathBox>&& degree, float size);
    // The first ']' in [from, end) outside braced groups, else end.
    size_t closing_bracket(size_t from, size_t end);
    std::pair<Item, size_t> left_right(size_t pos, size_t end, Style style);
    // The inner box between two delimiters grown to its extent about the
    // axis; '.' is no delimiter.
    MathBox make_delim(MathBox&& inner, char32_t left, char32_t right, float size) const;
    MathBox stretchy_delim(char32_t ch, float size, float height, float axis) const;
    std::pair<char32_t, size_t> read_delim(size_t pos, size_t end) const;
    struct RightSpan {
        size_t start, stop;
        char32_t right;
        size_t next;
    };
    RightSpan read_until_right(size_t pos, size_t end) const;
    std::pair<Item, size_t> environment(size_t pos, size_t end, Style style);
    std::pair<Item, size_t> accent(uint32_t which, size_t pos, size_t end, Style style);
    std::pair<Item, size_t> text(size_t pos, size_t end, float size);
    std::pair<Item, size_t> colored(bool box, size_t pos, size_t end, Style style);

    // The face of body style 2 * bold + italic, or the symbol face, parsed
    // at first use.
    const MathFont* body_face(bool bold, bool italic) const;
    const MathFont* symbol_face() const;
    // The primary math face, or the alternate when only it has ch.
    const MathFont& face_for(char32_t ch) const;

    const MathFont& math_;
    const MathFont* alternate_;
    const MathFonts& fonts_;
    std::u32string chars_;
    static constexpr size_t NO_MATCH = SIZE_MAX;
    // For each unescaped '{', the position of its matching '}' in the whole
    // segment (NO_MATCH when there is none): a group's end is found in one step.
    std::vector<size_t> brace_match_;
    std::vector<std::string> unknown_;
    uint32_t depth_ = 0;  // nesting of parse_items
    // For each position, the first ']' from it outside braced groups
    // (NO_MATCH when none); built at the first radical degree.
    std::vector<size_t> next_bracket_;

    mutable std::array<std::optional<std::optional<MathFont>>, 4> body_;
    mutable std::optional<std::optional<MathFont>> symbols_;
};

// The one-glyph run of a math glyph: the glyph at the run's origin.
tessivor_core::GlyphRun single_glyph_run(const FontData& font, uint16_t gid, char32_t ch, float advance, float size);

std::string to_utf8(std::u32string_view text);

}  // namespace tessivor_math
