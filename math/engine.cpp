/*
 * Parses one math segment into atoms, scripts and boxes. The constructor decodes the UTF-8 text
 * into code points with the Substitute policy. It also pairs every unescaped brace in one pass, so
 * each group's end is later found with a single look-up. parse_items walks a range and sends
 * backslash commands, braces, scripts and plain characters each to their own handler, and
 * parse_group assembles the resulting items into one box. The depth_ counter is shared across that
 * recursion and caps nesting at MAX_DEPTH. A script takes the item before it as its base and is
 * set one level down, with the size from script_ratio and script_style.
 */
#include "math/engine.hpp"

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "math/scripts.hpp"
#include "math/vocabulary.hpp"

namespace tessivor_math {

namespace {

// Deeper nesting (of groups, scripts and command arguments) is left out:
// no label needs it, and the recursion must stay within the thread's stack.
constexpr uint32_t MAX_DEPTH = 100;

// Only ASCII letters form multi-letter command names, so \alpha1 reads the name "alpha" and leaves
// '1' as the next character.
bool ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The class and drawn character of a typed character.
std::pair<AtomClass, char32_t> char_atom(char32_t ch) {
    // The minus and asterisk are drawn as U+2212 and U+2217, and '!' spaces like a closing
    // bracket; any character not listed here is Ord.
    switch (ch) {
    case '+': return {AtomClass::Bin, ch};
    case '-': return {AtomClass::Bin, 0x2212};
    case '*': return {AtomClass::Bin, 0x2217};
    case '<': case '=': case '>': return {AtomClass::Rel, ch};
    case '(': case '[': return {AtomClass::Open, ch};
    case ')': case ']': case '!': return {AtomClass::Close, ch};
    case ',': case ';': return {AtomClass::Punct, ch};
    default: return {AtomClass::Ord, ch};
    }
}

}  // namespace

// Reserving one byte per code point fits ASCII exactly; wider characters make the string grow as
// they are appended.
std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) tessivor_core::append_utf8(out, c);
    return out;
}

Engine::Engine(const MathFont& math, const MathFont* alternate, const MathFonts& fonts, std::string_view text)
    : math_(math), alternate_(alternate), fonts_(fonts) {
    // The byte count is an upper bound on the number of code points.
    chars_.reserve(text.size());
    for (size_t i = 0; i < text.size();)
        chars_.push_back(tessivor_core::utf8_next(text, i, tessivor_core::Utf8Policy::Substitute));
    // Counting depth forward from an opening brace stops at the closing
    // brace that a stack of open braces pairs with it. An escaped brace (the
    // character after a backslash) is a command, not a group's delimiter.
    brace_match_.assign(chars_.size(), NO_MATCH);
    std::vector<size_t> open;
    for (size_t i = 0; i < chars_.size(); ++i) {
        // Skipping the escaped character keeps \{ and \} off the stack. A trailing backslash steps
        // i past the end, and the loop condition ends the pass.
        if (chars_[i] == '\\') {
            ++i;
        } else if (chars_[i] == '{') {
            open.push_back(i);
        } else if (chars_[i] == '}' && !open.empty()) {
            brace_match_[open.back()] = i;
            open.pop_back();
        }
    }
}

char32_t Engine::at(size_t i) const {
    tessivor_core::check_index(i, chars_.size());
    return chars_[i];
}

// For "\frac{" at pos 0 this gives "frac" and 5; for "\{" it gives "{" and 2; a backslash at the
// last position of the range gives an empty name and pos + 1.
std::pair<std::u32string_view, size_t> Engine::read_command(size_t pos, size_t end) const {
    std::u32string_view all(chars_);
    end = std::min(end, chars_.size());
    if (pos + 1 >= end) return {{}, pos + 1};
    if (!ascii_letter(at(pos + 1))) return {all.substr(pos + 1, 1), pos + 2};
    size_t stop = pos + 1;
    while (stop < end && ascii_letter(chars_[stop])) ++stop;
    return {all.substr(pos + 1, stop - pos - 1), stop};
}

// NO_MATCH is SIZE_MAX, so it is never below end: an unclosed brace and a brace that closes beyond
// the range both yield end.
size_t Engine::group_end(size_t open, size_t end) const {
    tessivor_core::check_index(open, brace_match_.size());
    const size_t close = brace_match_[open];
    return close < end ? close : end;
}

std::vector<Item> Engine::parse_items(size_t start, size_t end, Style style) {
    std::vector<Item> items;
    // Past the limit the range yields no items, and depth_ is left unchanged, so the increment and
    // decrement still pair up.
    if (depth_ >= MAX_DEPTH) return items;
    ++depth_;
    size_t i = start;
    while (i < end) {
        const char32_t ch = at(i);
        if (ch == '\\') {
            auto [name, next] = read_command(i, end);
            if (name == U"limits" || name == U"nolimits") {
                // The flag goes to the most recent item; with no item before it, the command has
                // no effect.
                if (!items.empty()) items.back().limits = name == U"limits";
                i = next;
            } else if (name == U"displaystyle") {
                // Style is a local copy, so a switch lasts to the end of this list and does not
                // reach the caller.
                style.display = true;
                i = next;
            } else if (name == U"textstyle" || name == U"scriptstyle" || name == U"scriptscriptstyle") {
                style.display = false;
                i = next;
            } else {
                auto [item, after] = parse_command(i, end, style);
                if (item) items.push_back(std::move(*item));
                i = after;
            }
        } else if (ch == ' ') {
            ++i;
        } else if (ch == '^' || ch == '_') {
            i = attach_scripts(items, i, end, style);
        } else if (ch == '{') {
            const size_t close = group_end(i, end);
            items.push_back(Item{parse_group(i + 1, close, style), false, {}, AtomClass::Ord});
            // For an unclosed group, close equals end, so the group takes the rest of the range
            // and the loop stops.
            i = close < end ? close + 1 : end;
        } else {
            auto [cls, drawn] = char_atom(ch);
            items.push_back(Item{styled_glyph_box(drawn, style.alphabet, style.size), false, {}, cls});
            ++i;
        }
    }
    --depth_;
    return items;
}

MathBox Engine::parse_group(size_t start, size_t end, Style style) {
    return assemble(parse_items(start, end, style), style.level, style.size);
}

// Level 0 gives sp; level 1 gives ssp / sp, so scriptscript ends at ssp of the base size. With the
// defaults, 10 becomes 7, then 7 × 0.5 / 0.7 = 5. Non-positive constants are ignored.
float Engine::script_ratio(uint32_t level) const {
    float sp = 0.7f, ssp = 0.5f;
    if (math_.has_constants()) {
        float a = float(math_.constants().i16(MathConstants::SCRIPT_PERCENT_SCALE_DOWN)) / 100.0f;
        float b = float(math_.constants().i16(MathConstants::SCRIPT_SCRIPT_PERCENT_SCALE_DOWN)) / 100.0f;
        if (a > 0) sp = a;
        if (b > 0) ssp = b;
    }
    return level == 0 ? sp : level == 1 ? ssp / sp : 1.0f;
}

Style Engine::script_style(Style style) const {
    const float size = fmax_nan<float>(style.size * script_ratio(style.level), 4.0f);
    return Style{style.alphabet, uint8_t(std::min(style.level + 1, 2)), false, size};
}

std::pair<MathBox, size_t> Engine::read_script(size_t pos, size_t end, Style script) {
    // An unbraced command that reads arguments is the script together with
    // its arguments, as x^\frac{1}{2} means x^{\frac{1}{2}}.
    size_t p = pos;
    while (p < end && at(p) == ' ') ++p;
    // Only commands that read arguments are taken whole here; others, such as a symbol name, go
    // through read_arg like any single argument.
    if (p < end && at(p) == '\\') {
        const std::optional<Command> command = find_command(to_utf8(read_command(p, end).first));
        if (command && takes_arguments(command->kind)) {
            auto [item, next] = parse_command(p, end, script);
            std::vector<Item> items;
            if (item) items.push_back(std::move(*item));
            return {assemble(std::move(items), script.level, script.size), next};
        }
    }
    const ArgSpan arg = read_arg(pos, end);
    return {parse_arg(arg, script), arg.next};
}

size_t Engine::attach_scripts(std::vector<Item>& items, size_t pos, size_t end, Style style) {
    // With an empty list, as in "^2" at the start, the base is a default-constructed Item.
    Item base;
    if (!items.empty()) {
        base = std::move(items.back());
        items.pop_back();
    }
    const Style script = script_style(style);
    std::optional<MathBox> sup, sub;
    for (;;) {
        // pos always points at '^' or '_' here: the caller and the loop's continue condition both
        // check this.
        const bool is_sup = at(pos) == '^';
        auto [box, next] = read_script(pos + 1, end, script);
        (is_sup ? sup : sub) = std::move(box);
        pos = next;
        size_t p = pos;
        while (p < end && at(p) == ' ') ++p;
        // Gathers at most one superscript and one subscript, so x^a_b builds a single item. In
        // x^a^b the second '^' ends the loop, and the next call takes the scripted x^a as its
        // base.
        if (p < end && ((at(p) == '^' && !sup) || (at(p) == '_' && !sub))) {
            pos = p;
            continue;
        }
        break;
    }
    items.push_back(
        attach_scripts_to(math_, std::move(base), std::move(sup), std::move(sub), style.display, style.size));
    // This is the position after the last script; spaces before a following non-script character
    // are left unread.
    return pos;
}

}  // namespace tessivor_math
