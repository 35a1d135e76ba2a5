#include "codec/apng.hpp"

#include "base/pool.hpp"
#include "codec/bytes.hpp"
#include "codec/deflate.hpp"
#include "codec/png.hpp"

namespace tessivor_codec {

std::vector<uint8_t> encode_apng(std::span<const std::span<const uint8_t>> frames, uint32_t width, uint32_t height,
                                 uint32_t pixels_per_metre, uint16_t delay_num, uint16_t delay_den, bool infinite) {
    const size_t row_bytes = size_t(width) * 4;
    std::vector<std::vector<uint8_t>> streams(frames.size());
    const DeflateSession session;  // open from the first frame to the last
    tessivor_core::pool::for_each(frames.size(),
                                  [&](size_t i) { streams[i] = frame_zlib(frames[i], row_bytes, height); });
    size_t total = 128 + 64 * frames.size();
    for (const auto& s : streams) total += s.size();

    std::vector<uint8_t> out(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    out.reserve(total);
    write_ihdr(out, width, height);
    write_phys(out, pixels_per_metre);
    std::vector<uint8_t> actl;
    put_be32(actl, uint32_t(frames.size()));
    put_be32(actl, infinite ? 0 : 1);  // number of plays; 0 loops forever
    write_chunk(out, "acTL", actl);
    // fcTL and fdAT chunks share one sequence: 0 for the first fcTL, then
    // 2i - 1 and 2i for frame i.
    uint32_t sequence = 0;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < streams.size(); ++i) {
        write_fctl(out, sequence++, width, height, delay_num, delay_den);
        if (i == 0) {
            write_data_chunks(out, "IDAT", streams[0]);  // the default image
            continue;
        }
        // A stream too long for one chunk goes into several, numbered in turn.
        std::span<const uint8_t> rest = streams[i];
        do {
            const size_t n = std::min(rest.size(), PNG_MAX_CHUNK - 4);
            data.clear();
            put_be32(data, sequence++);
            data.insert(data.end(), rest.begin(), rest.begin() + ptrdiff_t(n));
            write_chunk(out, "fdAT", data);
            rest = rest.subspan(n);
        } while (!rest.empty());
        std::vector<uint8_t>().swap(streams[i]);
    }
    write_chunk(out, "IEND", {});
    return out;
}

}  // namespace tessivor_codec
