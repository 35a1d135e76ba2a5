// The command vocabulary: every command name the dispatcher knows, with what
// it builds. One sorted table, searched by name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "math/alphabets.hpp"
#include "math/atoms.hpp"

namespace tessivor_math {

enum class Kind : uint8_t {
    Symbol,           // value: the code point, class: the symbol's
    LargeOp,          // value: the code point
    OperatorName,     // the name set upright
    FontSwitch,       // value: an Alphabet
    OperatorNameArg,  // \operatorname: its argument set upright, literally
    Space,            // value: index into SPACE_FACTORS
    Accent,           // value: an Accent
    Fraction,
    Binomial,
    Radical,
    Left,
    Right,
    Begin,
    Text,
    TextColor,
    ColorBox,
};

struct Command {
    std::string_view name;
    Kind kind;
    uint32_t value;
    AtomClass cls;
};

// Width of the spacing commands \, \: \; \! \  \quad \qquad, times the size.
inline constexpr float SPACE_FACTORS[7] = {0.16667f, 0.22222f, 0.27778f, -0.16667f, 0.25f, 1.0f, 2.0f};

enum class Accent : uint8_t {
    Hat, Check, Tilde, Acute, Grave, Dot, Ddot, Breve, Bar, Vec, WideHat, WideTilde, Overline
};

std::optional<Command> find_command(std::string_view name);

// Whether a command reads anything after its name (arguments, a delimiter, an
// environment's body).
constexpr bool takes_arguments(Kind kind) {
    return !(kind == Kind::Symbol || kind == Kind::LargeOp || kind == Kind::OperatorName || kind == Kind::Space);
}

// The whole table, sorted by name (for tests and tools).
std::span<const Command> vocabulary();

}  // namespace tessivor_math
