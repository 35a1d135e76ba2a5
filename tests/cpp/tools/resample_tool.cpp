// resample_tool MODE SW SH W H: reads the source from stdin (rgba: SW*SH*4
// bytes; field: SW*SH float32 values then 1024 table bytes), writes the
// resampled RGBA bytes to stdout, followed by the W*H float32 field in field mode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/image.hpp"

using namespace tessivor_core;

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string mode = argv[1];
    const auto sw = uint32_t(std::atoi(argv[2])), sh = uint32_t(std::atoi(argv[3]));
    const auto w = uint32_t(std::atoi(argv[4])), h = uint32_t(std::atoi(argv[5]));
    std::vector<uint8_t> in;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.insert(in.end(), buf, buf + n);
    ImageData image;
    image.width = sw;
    image.height = sh;
    if (mode == "field") {
        const size_t count = size_t(sw) * sh;
        if (in.size() != count * 4 + 1024) return 3;
        FieldValues field(count);
        std::memcpy(field.data(), in.data(), count * 4);
        image.rgba = share(std::vector<uint8_t>(count * 4, 0));
        image = std::move(image).with_field(std::move(field), std::vector<uint8_t>(in.end() - 1024, in.end()));
    } else {
        image.rgba = share(std::move(in));
    }
    const ImageData out = image.resampled_to(w, h);
    std::fwrite(out.rgba->data(), 1, out.rgba->size(), stdout);
    if (out.field) std::fwrite(out.field->data(), 4, out.field->size(), stdout);
    return 0;
}
