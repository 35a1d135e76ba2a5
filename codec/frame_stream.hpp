// The zlib stream of one image's filtered rows, made while the rows arrive: a
// row is filtered as soon as it and the row above are final, and each piece of
// filtered bytes is deflated as soon as its last row is filtered, so that
// deflate overlaps the drawing of later rows. The stream does not depend on the
// order in which the rows arrive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/deflate.hpp"

namespace tessivor_codec {

class FrameStream {
public:
    // An image of `rows` rows of row_bytes RGBA8 bytes. `parallel` false keeps
    // the work on the calling thread.
    FrameStream(size_t row_bytes, size_t rows, bool parallel = true, size_t chunk = DEFLATE_CHUNK);
    // Keeps the filtered rows' buffer for the next image (base/spare_bytes.hpp).
    ~FrameStream();
    FrameStream(const FrameStream&) = delete;
    FrameStream& operator=(const FrameStream&) = delete;

    // Rows [y0, y1) of `pixels` (the whole image, the same buffer in every
    // call) are final. Every row is reported exactly once; calls for disjoint
    // ranges may come from several threads at once.
    void rows_ready(const uint8_t* pixels, size_t y0, size_t y1);

    // The zlib stream, once every row has been reported.
    std::vector<uint8_t> finish();
    // Its deflated pieces in order, once every row has been reported.
    const std::vector<DeflatedChunk>& pieces() const { return chunks_; }

private:
    void filter(const uint8_t* pixels, size_t r);
    // Counts one more arrival of what row r waits for (itself and the row
    // above); true for the arrival that completes it.
    bool arrive(size_t r);

    DeflateSession session_;  // the workers keep their deflate state until the image is done
    size_t row_bytes_, rows_, chunk_;
    bool parallel_;
    std::vector<uint8_t> filtered_;                // rows x (row_bytes + 1)
    std::vector<uint8_t> zero_row_;                // the row above row 0
    std::unique_ptr<std::atomic<uint8_t>[]> waiting_;    // per row: arrivals still missing
    std::unique_ptr<std::atomic<size_t>[]> rows_left_;  // per piece: rows not yet filtered
    std::vector<DeflatedChunk> chunks_;
};

}  // namespace tessivor_codec
