/*
 * Builds seven font files into the binary's read-only data at assembly time and hands them out as
 * byte spans or as FontData values. For each file, TESSIVOR_EMBED emits a pair of labels around an
 * .incbin of the file under TESSIVOR_FONT_DIR and declares the labels to C++ as extern arrays.
 * builtin_font_bytes maps each BuiltinFont to its pair, and builtin_face passes those bytes to
 * FontData::copy_of with face index 0. The three math accessors each build their FontData once, on
 * first call.
 */
#include "text/builtin_fonts.hpp"

// Each file is assembled into .rodata between a begin and an end symbol.
#define TESSIVOR_EMBED(name, file)                                                 \
    asm(".pushsection .rodata\n"                                                   \
        ".balign 16\n"                                                             \
        ".globl tessivor_font_" #name "_begin\n"                                   \
        ".hidden tessivor_font_" #name "_begin\n"                                  \
        "tessivor_font_" #name "_begin:\n"                                         \
        ".incbin \"" TESSIVOR_FONT_DIR "/" file "\"\n"                             \
        ".globl tessivor_font_" #name "_end\n"                                     \
        ".hidden tessivor_font_" #name "_end\n"                                    \
        "tessivor_font_" #name "_end:\n"                                           \
        ".popsection\n");                                                          \
    extern "C" const uint8_t tessivor_font_##name##_begin[], tessivor_font_##name##_end[];

// Both labels are global but hidden, so the extern "C" declarations link to them while the shared
// object does not export them.
TESSIVOR_EMBED(fira, "FiraMath-Regular.otf")
TESSIVOR_EMBED(stix, "STIXTwoMath-Regular.otf")
TESSIVOR_EMBED(dejavu, "DejaVuSans-Symbols.ttf")
TESSIVOR_EMBED(liberation_regular, "LiberationSans-Regular.ttf")
TESSIVOR_EMBED(liberation_bold, "LiberationSans-Bold.ttf")
TESSIVOR_EMBED(liberation_italic, "LiberationSans-Italic.ttf")
TESSIVOR_EMBED(liberation_bold_italic, "LiberationSans-BoldItalic.ttf")

namespace tessivor_text {

namespace {

std::span<const uint8_t> span_of(const uint8_t* begin, const uint8_t* end) {
    return {begin, size_t(end - begin)};
}

}  // namespace

// The switch has a case for each of the seven enumerators; the empty span after it is returned
// only for a value outside the enum.
std::span<const uint8_t> builtin_font_bytes(BuiltinFont font) {
    switch (font) {
        case BuiltinFont::FiraMath: return span_of(tessivor_font_fira_begin, tessivor_font_fira_end);
        case BuiltinFont::StixTwoMath: return span_of(tessivor_font_stix_begin, tessivor_font_stix_end);
        case BuiltinFont::DejaVuSymbols: return span_of(tessivor_font_dejavu_begin, tessivor_font_dejavu_end);
        case BuiltinFont::LiberationSansRegular:
            return span_of(tessivor_font_liberation_regular_begin, tessivor_font_liberation_regular_end);
        case BuiltinFont::LiberationSansBold:
            return span_of(tessivor_font_liberation_bold_begin, tessivor_font_liberation_bold_end);
        case BuiltinFont::LiberationSansItalic:
            return span_of(tessivor_font_liberation_italic_begin, tessivor_font_liberation_italic_end);
        case BuiltinFont::LiberationSansBoldItalic:
            return span_of(tessivor_font_liberation_bold_italic_begin, tessivor_font_liberation_bold_italic_end);
    }
    return {};
}

// The index is bold*2+italic: (false,false) gives 0, regular; (false,true) gives 1, italic;
// (true,false) gives 2, bold; (true,true) gives 3, bold italic.
std::span<const uint8_t> liberation_sans_bytes(bool bold, bool italic) {
    static constexpr BuiltinFont styles[4] = {BuiltinFont::LiberationSansRegular, BuiltinFont::LiberationSansItalic,
                                              BuiltinFont::LiberationSansBold, BuiltinFont::LiberationSansBoldItalic};
    return builtin_font_bytes(styles[int(bold) * 2 + int(italic)]);
}

FontData builtin_face(BuiltinFont font) {
    std::span<const uint8_t> bytes = builtin_font_bytes(font);
    return FontData::copy_of(bytes.data(), bytes.size(), 0);
}

// C++ initialises a function-local static once, even with concurrent first calls, and every call
// returns a reference to that same object.
const FontData& fira_math_font() {
    static const FontData FONT = builtin_face(BuiltinFont::FiraMath);
    return FONT;
}

const FontData& stix_math_font() {
    static const FontData FONT = builtin_face(BuiltinFont::StixTwoMath);
    return FONT;
}

const FontData& math_symbol_font() {
    static const FontData FONT = builtin_face(BuiltinFont::DejaVuSymbols);
    return FONT;
}

}  // namespace tessivor_text
