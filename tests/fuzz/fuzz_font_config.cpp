// Bounded fuzz of the font configuration reader: mutated configuration files,
// with includes of each other, of directories and of themselves, read under
// varied environments.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "mutate.hpp"
#include "text/font_db.hpp"

using namespace tessivor_text;

namespace {

// Turns a string seed into bytes, because Mutator::mutate works only on byte vectors.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

void write(const std::filesystem::path& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    fuzz::Budget budget(argc, argv);
    fuzz::Mutator m(budget.seed);
    // The process id in the name keeps fuzz runs that share one temporary directory apart from
    // each other.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tessivor-fuzz-config-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "conf.d");
    std::filesystem::create_directories(dir / "fonts");
    // Each seed below embeds this path, so its dir and include entries point back into the
    // temporary tree; main.conf includes itself through the second seed.
    const std::string d = dir.string();
    const std::string head = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n";
    const std::vector<std::vector<uint8_t>> seeds = {
        bytes_of(head + "<fontconfig><dir>" + d + "/fonts</dir><dir prefix=\"xdg\">fonts</dir>"
                 "<dir>~/.fonts</dir><include ignore_missing=\"yes\">" + d + "/conf.d</include></fontconfig>\n"),
        bytes_of(head + "<fontconfig><include prefix=\"relative\">other.conf</include>"
                 "<include>" + d + "/main.conf</include><dir prefix=\"relative\">fonts</dir>"
                 "<cachedir prefix=\"xdg\">fontconfig</cachedir><match><test name=\"family\"><string>x</string>"
                 "</test></match></fontconfig>\n"),
        bytes_of(head + "<fontconfig><dir prefix=\"default\">" + d + "</dir><include prefix=\"xdg\">"
                 "fontconfig/conf.d</include><include>conf.d</include><alias><family>a</family></alias>"
                 "<dir salt=\"x\">&amp;&#x41;<![CDATA[fonts]]></dir></fontconfig>\n"),
    };
    size_t inputs = 0;
    while (budget.left()) {
        // Every pass rewrites all three files from random seeds; 10-a.conf gets an empty `other`,
        // so the splice edit never fires for it.
        write(dir / "main.conf", m.mutate(seeds[m.below(seeds.size())], seeds[m.below(seeds.size())]));
        write(dir / "other.conf", m.mutate(seeds[m.below(seeds.size())], seeds[m.below(seeds.size())]));
        write(dir / "conf.d" / "10-a.conf", m.mutate(seeds[m.below(seeds.size())], {}));
        FontEnv env;
        env.fontconfig_file = d + "/main.conf";
        // Each of these four variables is set to the temporary directory on about half the passes,
        // independently of the others.
        if (m.below(2)) env.home = d;
        if (m.below(2)) env.xdg_config_home = d;
        if (m.below(2)) env.xdg_data_home = d;
        if (m.below(2)) env.xdg_cache_home = d;
        // On about one pass in four there is no configuration file at all.
        if (m.below(4) == 0) env.fontconfig_file.reset();
        (void)font_directories(env);
        ++inputs;
    }
    // This runs only when the budget runs out; a fault that ends the process leaves the directory
    // in place.
    std::filesystem::remove_all(dir);
    budget.report("fuzz_font_config", inputs);
}
