// Answers MathFont queries on a font file, one per input line, for the
// comparison with fontTools in tests/test_math_font.py:
//   glyph CODEPOINT                  -> glyph id, or -1
//   advance GID SIZE                 -> points
//   italic GID SIZE                  -> points
//   kern GID CORNER HEIGHT SIZE      -> points
//   constant OFFSET SIZE             -> points, or "default"
//   field OFFSET                     -> the signed 16-bit MathConstants field
//   variant GID SIZE HEIGHT          -> glyph id
//   bounds GID                       -> x_min y_min x_max y_max, or "none"
// A file that is no usable face prints "unparsable" and exits.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "math/math_font.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tessivor_core::FontData font{tessivor_core::share(std::move(bytes)), 0};
    std::optional<tessivor_math::MathFont> face = tessivor_math::MathFont::parse(font);
    if (!face) {
        std::puts("unparsable");
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream q(line);
        std::string what;
        q >> what;
        if (what == "glyph") {
            unsigned long cp;
            q >> cp;
            std::optional<uint16_t> g = face->glyph(char32_t(cp));
            std::printf("%d\n", g ? int(*g) : -1);
        } else if (what == "advance" || what == "italic") {
            unsigned gid;
            float size;
            q >> gid >> size;
            std::printf("%.9g\n", what == "advance" ? face->advance(uint16_t(gid), size)
                                                    : face->italic(uint16_t(gid), size));
        } else if (what == "kern") {
            unsigned gid, corner;
            float height, size;
            q >> gid >> corner >> height >> size;
            std::printf("%.9g\n", face->math_kern(uint16_t(gid), tessivor_math::KernCorner(corner), height, size));
        } else if (what == "constant") {
            size_t offset;
            float size;
            q >> offset >> size;
            float v = tessivor_math::math_constant(*face, offset, size, -12345.0f);
            if (v == -12345.0f) std::puts("default");
            else std::printf("%.9g\n", v);
        } else if (what == "field") {
            size_t offset;
            q >> offset;
            std::printf("%d\n", int(face->constants().i16(offset)));
        } else if (what == "variant") {
            unsigned gid;
            float size, height;
            q >> gid >> size >> height;
            std::printf("%u\n", unsigned(face->vertical_variant(uint16_t(gid), size, height)));
        } else if (what == "bounds") {
            unsigned gid;
            q >> gid;
            if (auto b = face->bounds(uint16_t(gid)))
                std::printf("%.9g %.9g %.9g %.9g\n", b->x_min, b->y_min, b->x_max, b->y_max);
            else
                std::puts("none");
        } else {
            std::puts("?");
        }
    }
    return 0;
}
