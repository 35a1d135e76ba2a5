// The command dispatcher: looks a name up in the vocabulary, reads the
// command's arguments and builds its item. Unknown names are recorded and
// set as their own letters.
#include "math/engine.hpp"
#include "math/vocabulary.hpp"

namespace tessivor_math {

// The result is the argument's first and end index and where reading resumes; spaces before it are
// skipped, and no argument at all gives an empty span.
ArgSpan Engine::read_arg(size_t pos, size_t end) const {
    if (pos >= end) return {pos, pos, pos};
    size_t p = pos;
    while (p < end && at(p) == ' ') ++p;
    if (p == end) return {end, end, end};
    const char32_t ch = at(p);
    if (ch == '\\') {
        // A command argument spans the whole command, backslash included, so parsing it sets that
        // command.
        const size_t next = read_command(p, end).second;
        return {p, next, next};
    }
    if (ch == '{') {
        const size_t close = group_end(p, end);
        // An unclosed group runs to end. When group_end returns the closing brace at index 3 of
        // "{ab}c", the argument is 1..3 and reading resumes at 4.
        if (close < end) return {p + 1, close, close + 1};
        return {p + 1, end, end};
    }
    return {p, p + 1, p + 1};
}

MathBox Engine::parse_arg(const ArgSpan& arg, Style style) {
    return parse_group(arg.start, arg.end, style);
}

std::pair<std::optional<Item>, size_t> Engine::parse_command(size_t pos, size_t end, Style style) {
    auto [name, next] = read_command(pos, end);
    const std::optional<Command> command = find_command(to_utf8(name));
    if (!command) {
        // An unknown name is recorded and set upright as an Ord atom, so the input still shows.
        unknown_.push_back(to_utf8(name));
        return {Item{upright_run(name, style.size), false, std::nullopt, AtomClass::Ord}, next};
    }
    auto item = [](MathBox&& box, AtomClass cls) { return Item{std::move(box), false, std::nullopt, cls}; };
    switch (command->kind) {
    case Kind::Symbol:
        return {item(styled_glyph_box(command->value, style.alphabet, style.size), command->cls), next};
    case Kind::LargeOp: {
        Item op = item(op_glyph(command->value, style.display, style.size), AtomClass::Op);
        // Large operators in this code point range get limits set to false.
        if (command->value >= 0x222B && command->value <= 0x2230) op.limits = false;
        return {std::move(op), next};
    }
    case Kind::OperatorName:
        return {item(upright_run(name, style.size), AtomClass::Op), next};
    case Kind::FontSwitch: {
        ArgSpan arg = read_arg(next, end);
        // The argument is parsed in the switched alphabet and the result is one Ord atom.
        return {item(parse_arg(arg, style.with_alphabet(Alphabet(command->value))), AtomClass::Ord), arg.next};
    }
    case Kind::OperatorNameArg: {
        ArgSpan arg = read_arg(next, end);
        // The argument's characters are set literally, without parsing commands inside it.
        std::u32string_view literal = std::u32string_view(chars_).substr(arg.start, arg.end - arg.start);
        return {item(upright_run(literal, style.size), AtomClass::Op), arg.next};
    }
    case Kind::Space: {
        MathBox box;
        box.width = SPACE_FACTORS[command->value] * style.size;
        // Marked as a space, the item gets no class spacing and is skipped by the Bin rule.
        return {Item{std::move(box), true, std::nullopt, AtomClass::Ord}, next};
    }
    case Kind::Accent:
        return accent(command->value, next, end, style);
    case Kind::Fraction:
    case Kind::Binomial:
        return fraction(command->kind == Kind::Binomial, next, end, style);
    case Kind::Radical:
        return radical(next, end, style);
    case Kind::Left:
        return left_right(next, end, style);
    case Kind::Right:
        // A \right reached here has no \left: its delimiter is read and dropped, with no item.
        return {std::nullopt, read_delim(next, end).second};
    case Kind::Begin:
        return environment(next, end, style);
    case Kind::Text:
        return text(next, end, style.size);
    case Kind::TextColor:
    case Kind::ColorBox:
        return colored(command->kind == Kind::ColorBox, next, end, style);
    }
    return {std::nullopt, next};
}

}  // namespace tessivor_math
