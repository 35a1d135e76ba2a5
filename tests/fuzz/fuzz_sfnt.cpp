// Bounded fuzz of the sfnt readers: mutated copies of the built-in font files
// go through the face check, the face record, coverage, vertical metrics and
// shaping in memory, and through the font directory scan from a file.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/error.hpp"
#include "mutate.hpp"
#include "text/builtin_fonts.hpp"
#include "text/coverage.hpp"
#include "text/font_db.hpp"
#include "text/metrics.hpp"
#include "text/shape.hpp"

using namespace tessivor_text;

int main(int argc, char** argv) {
    fuzz::Budget budget(argc, argv);
    fuzz::Mutator m(budget.seed);
    std::vector<std::vector<uint8_t>> seeds;
    for (BuiltinFont f : {BuiltinFont::LiberationSansRegular, BuiltinFont::DejaVuSymbols, BuiltinFont::FiraMath}) {
        std::span<const uint8_t> b = builtin_font_bytes(f);
        seeds.emplace_back(b.begin(), b.end());
    }
    // A collection holding the first seed twice.
    std::vector<uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 20};
    ttc.insert(ttc.end(), seeds[0].begin(), seeds[0].end());
    seeds.push_back(std::move(ttc));

    const auto dir = std::filesystem::temp_directory_path() / ("tessivor-fuzz-sfnt-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    size_t inputs = 0;
    while (budget.left()) {
        const auto& seed = seeds[m.below(seeds.size())];
        std::vector<uint8_t> bytes = m.mutate(seed, seeds[m.below(seeds.size())]);
        const uint32_t index = uint32_t(m.below(3));
        FontData font{tessivor_core::share(bytes), index};
        if (std::optional<Face> face = parse_face(*font.data, index)) (void)face_info(*face);
        (void)missing_glyphs(font, "Ab∑ ⨀\U0001f600");
        try {
            (void)font_vmetrics(font, 12.0f);
            (void)shape_text(font, "Office ∑ x\u0301", 12.0f);
        } catch (const tessivor_core::InternalError&) {
            // Bytes that do not parse as a face are an internal error by design.
        }
        if (inputs % 8 == 0) {  // the scan reads face records from the file
            std::ofstream(dir / "face.ttf", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            FontDatabase db;
            scan_directories(db, {dir.string()});
            for (const FaceRecord& r : db.faces) (void)load_host_face(r);
        }
        ++inputs;
    }
    std::filesystem::remove_all(dir);
    budget.report("fuzz_sfnt", inputs);
}
