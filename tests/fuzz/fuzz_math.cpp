// Bounded fuzz of the math typesetter: labels made of its own tokens, random
// bytes, and many bounded ranges side by side (\left...\right bodies, radical
// degrees, matrix cells, script and command arguments) with groups left open
// inside them, typeset under both font sets. Every character is typeset at
// most once, so a label draws no more than about one thing per character; a
// label that takes longer than WATCHDOG_SECONDS ends the run as a hang.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"
#include "math/label.hpp"
#include "math/vocabulary.hpp"
#include "math_faces.hpp"
#include "mutate.hpp"
#include "text/builtin_fonts.hpp"

using namespace tessivor_math;
using tessivor_math::testing::Faces;

namespace {

constexpr double WATCHDOG_SECONDS = 30;

// Openers and closers of the ranges that end an argument or group early.
const std::pair<const char*, const char*> RANGES[] = {
    {"\\left(", "\\right)"}, {"\\sqrt[", "]"},   {"\\sqrt[", "]x"},         {"\\begin{matrix}", "&\\end{matrix}"},
    {"\\left.", "\\right|"}, {"{", "}"},         {"\\begin{pmatrix}", "\\\\"}, {"x^{", "}"},
    {"\\frac{", "}{}"},      {"\\text{", "}"},   {"\\textcolor{#f00}{", "}"}, {"", "&"},
};
// What is left open inside a range.
const char* const OPEN[] = {"{",         "x^{",        "\\frac{",  "\\hat{",  "\\sqrt{",      "\\sqrt[{]", "\\text{",
                            "\\mathbf{", "\\left(",    "\\sqrt[",  "\\begin{matrix}", "_{",      "\\binom{",
                            "\\colorbox{", "x^\\frac{", "\\right", "\\end{matrix}", "\\",      "x^",     "["};

std::vector<std::string> tokens() {
    std::vector<std::string> t = {"$", "{", "}", "^", "_", " ", "\\", "\\\\", "\\$", "[", "]", "&", "(", ")", "|",
                                  ".", "<", "-", "+", "=", "x", "1", "α", "∑", "\\limits", "\\displaystyle",
                                  "\\foo", "\\end", "{pmatrix}", "{cases}", "#f00"};
    for (const Command& c : vocabulary()) t.push_back("\\" + std::string(c.name));
    return t;
}

// One unit of a range holding one to three open things, sometimes with
// material between them.
std::string bounded_unit(fuzz::Mutator& m, const std::vector<std::string>& vocabulary_tokens) {
    const auto& [open, close] = RANGES[m.below(std::size(RANGES))];
    std::string unit = open;
    for (size_t k = 1 + m.below(3); k > 0; --k) {
        unit += OPEN[m.below(std::size(OPEN))];
        if (m.below(3) == 0) unit += vocabulary_tokens[m.below(vocabulary_tokens.size())];
    }
    return unit + close;
}

std::string label_for(fuzz::Mutator& m, const std::vector<std::string>& vocabulary_tokens, size_t n) {
    std::string label = "$";
    switch (n % 3) {
    case 0: {  // a unit repeated side by side, up to a few hundred times
        const std::string unit = bounded_unit(m, vocabulary_tokens);
        for (size_t k = 1 + m.below(400); k > 0; --k) label += unit;
        break;
    }
    case 1:  // units of every kind mixed with tokens
        for (size_t k = 1 + m.below(60); k > 0; --k)
            label += m.below(2) ? bounded_unit(m, vocabulary_tokens) : vocabulary_tokens[m.below(vocabulary_tokens.size())];
        break;
    default: {  // a mutated token soup, bytes and all
        std::string soup;
        for (size_t k = m.below(40); k > 0; --k) soup += vocabulary_tokens[m.below(vocabulary_tokens.size())];
        const std::vector<uint8_t> bytes = m.mutate({soup.begin(), soup.end()}, {soup.begin(), soup.end()});
        label.append(bytes.begin(), bytes.end());
    }
    }
    return label;
}

size_t code_points(const std::string& s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++count)
        (void)tessivor_core::utf8_next(s, i, tessivor_core::Utf8Policy::Substitute);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    fuzz::Budget budget(argc, argv);
    fuzz::Mutator m(budget.seed);
    const Faces faces;
    const std::vector<std::string> vocabulary_tokens = tokens();
    const float sizes[] = {10.0f, 0.0f, 4.5f, 100.0f, NAN, -3.0f, INFINITY};

    // The label being typeset and when it started (none between labels).
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::string current;
    std::optional<Clock::time_point> started;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::lock_guard hold(lock);
            if (started && std::chrono::duration<double>(Clock::now() - *started).count() > WATCHDOG_SECONDS) {
                std::fprintf(stderr, "fuzz_math: a label took over %.0f s:\n%s\n", WATCHDOG_SECONDS, current.c_str());
                std::abort();
            }
        }
    });

    size_t inputs = 0;
    while (budget.left()) {
        const std::string label = label_for(m, vocabulary_tokens, inputs);
        const MathFonts fonts = faces.set(m.below(3) == 0);
        const float size = sizes[m.below(std::size(sizes))];
        {
            std::lock_guard hold(lock);
            current = label;
            started = Clock::now();
        }
        const MathBox box = build_layout(fonts, label, size);
        (void)unknown_commands(fonts, label, size);
        {
            std::lock_guard hold(lock);
            started.reset();
        }
        if (box.draws.size() > 2 * code_points(label) + 2) {
            std::fprintf(stderr, "fuzz_math: %zu drawings for %zu characters:\n%s\n", box.draws.size(),
                         code_points(label), label.c_str());
            std::abort();
        }
        if (std::isfinite(size) && std::abs(size) < 1e6f &&
            !(std::isfinite(box.width) && std::isfinite(box.ascent) && std::isfinite(box.depth))) {
            std::fprintf(stderr, "fuzz_math: a box that is not finite:\n%s\n", label.c_str());
            std::abort();
        }
        ++inputs;
    }
    done = true;
    watchdog.join();
    budget.report("fuzz_math", inputs);
}
