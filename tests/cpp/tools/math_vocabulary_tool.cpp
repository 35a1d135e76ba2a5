// Prints the math command vocabulary, one command a line, for
// tests/test_math.py: the kind (symbol, large-op, operator-name or other),
// the code point in hex (0 for other kinds) and the name, tab-separated.
#include <cstdio>

#include "math/vocabulary.hpp"

namespace {

const char* kind_name(tessivor_math::Kind kind) {
    switch (kind) {
        case tessivor_math::Kind::Symbol: return "symbol";
        case tessivor_math::Kind::LargeOp: return "large-op";
        case tessivor_math::Kind::OperatorName: return "operator-name";
        default: return "other";
    }
}

}  // namespace

int main() {
    for (const tessivor_math::Command& c : tessivor_math::vocabulary()) {
        const bool has_code_point = c.kind == tessivor_math::Kind::Symbol || c.kind == tessivor_math::Kind::LargeOp;
        std::printf("%s\t%x\t%.*s\n", kind_name(c.kind), has_code_point ? unsigned(c.value) : 0u, int(c.name.size()),
                    c.name.data());
    }
}
