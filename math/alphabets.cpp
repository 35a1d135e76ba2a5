/*
 * Maps a character to the code point an alphabet draws it with, by adding its offset within A–Z,
 * a–z or 0–9 to the alphabet's first capital, small letter or digit. Before that it checks the
 * alphabet's exception table and, for the italic alphabets, the cases of 'h' and the Greek small
 * letters. Two predicates sort characters into math letters and symbols drawn upright.
 */
#include "math/alphabets.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tessivor_math {

namespace {

using Pair = std::pair<char32_t, char32_t>;

// Binary search on the first character, so each table must stay sorted by it; the paired character
// comes back only on an exact match.
std::optional<char32_t> lookup(const Pair* begin, const Pair* end, char32_t ch) {
    const Pair* hit = std::lower_bound(begin, end, ch, [](const Pair& p, char32_t c) { return p.first < c; });
    if (hit != end && hit->first == ch) return hit->second;
    return std::nullopt;
}

// The Letterlike Symbols that fill the holes of the alphanumeric block.
constexpr Pair BB[] = {{'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119},
                       {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124}};
// Capitals sort before small letters, which keeps this table in the order lookup needs.
constexpr Pair SCRIPT[] = {{'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B}, {'I', 0x2110}, {'L', 0x2112},
                           {'M', 0x2133}, {'R', 0x211B}, {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}};
constexpr Pair FRAKTUR[] = {{'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}};

struct Mapping {
    char32_t capital, small, digit;  // 0: the alphabet does not map them
    std::optional<char32_t> (*exceptions)(char32_t);
};

// In the order of Alphabet.
constexpr Mapping ALPHABETS[11] = {
    {0x1D434, 0x1D44E, 0, nullptr},       // math italic
    {0, 0, 0, nullptr},                   // upright
    {0x1D400, 0x1D41A, 0x1D7CE, nullptr}, // bold
    {0x1D434, 0x1D44E, 0, nullptr},       // math italic
    {0x1D468, 0x1D482, 0, nullptr},       // bold italic
    {0x1D538, 0x1D552, 0x1D7D8, bb_exc},  // double-struck
    {0x1D49C, 0x1D4B6, 0, script_exc},    // script
    {0x1D504, 0x1D51E, 0, fraktur_exc},   // fraktur
    {0x1D5A0, 0x1D5BA, 0x1D7E2, nullptr}, // sans-serif
    {0x1D5D4, 0x1D5EE, 0x1D7EC, nullptr}, // sans-serif bold
    {0x1D670, 0x1D68A, 0x1D7F6, nullptr}, // monospace
};

}  // namespace

std::optional<char32_t> bb_exc(char32_t ch) { return lookup(std::begin(BB), std::end(BB), ch); }
std::optional<char32_t> script_exc(char32_t ch) { return lookup(std::begin(SCRIPT), std::end(SCRIPT), ch); }
std::optional<char32_t> fraktur_exc(char32_t ch) { return lookup(std::begin(FRAKTUR), std::end(FRAKTUR), ch); }

char32_t styled_char(char32_t ch, Alphabet alphabet) {
    // An alphabet value past the table is clamped to the last entry, monospace.
    const Mapping& a = ALPHABETS[std::min<size_t>(size_t(alphabet), std::size(ALPHABETS) - 1)];
    const bool italic = is_math_italic(alphabet);
    // The exceptions come first so that a letter they list skips the offset: double-struck 'R'
    // gives 0x211D, not 0x1D538 + 17.
    if (a.exceptions)
        if (std::optional<char32_t> hit = a.exceptions(ch)) return *hit;
    if (italic) {
        if (ch == 'h') return 0x210E;
        // Greek small letters move by their offset from 0x03B1: 0x03B2 becomes 0x1D6FD.
        if (ch >= 0x03B1 && ch <= 0x03C9) return 0x1D6FC + (ch - 0x03B1);
    }
    // A zero base leaves the character unchanged: bold 'C' gives 0x1D402, while upright 'C' stays
    // 'C'.
    if (ch >= 'A' && ch <= 'Z' && a.capital) return a.capital + (ch - 'A');
    if (ch >= 'a' && ch <= 'z' && a.small) return a.small + (ch - 'a');
    if (ch >= '0' && ch <= '9' && a.digit) return a.digit + (ch - '0');
    return ch;
}

bool is_math_letter(char32_t ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0x0391 && ch <= 0x03A9) ||
           (ch >= 0x03B1 && ch <= 0x03C9) || ch == 0x03D1 || ch == 0x03D5 || ch == 0x03D6 || ch == 0x03F0 ||
           ch == 0x03F1 || ch == 0x03F5;
}

bool is_upright_symbol(char32_t ch) {
    static constexpr char32_t OTHERS[] = {0x00AC, 0x00B0, 0x00B1, 0x00B7, 0x00D7, 0x00F7, 0x2026,
                                          0x2032, 0x2033, 0x2190, 0x2192, 0x2194, 0x2202, 0x2212,
                                          0x221E, 0x2248, 0x2260, 0x2261, 0x2264, 0x2265};
    if (ch >= '0' && ch <= '9') return true;
    // Every entry of OTHERS is above 0x7F, so ASCII characters are decided by the string alone;
    // OTHERS must stay sorted for binary_search.
    if (ch < 0x80) {
        static constexpr std::string_view ASCII = "!%'()+,./:;<=>?[\\]|";
        return ASCII.find(char(ch)) != std::string_view::npos;
    }
    return std::binary_search(std::begin(OTHERS), std::end(OTHERS), ch);
}

}  // namespace tessivor_math
