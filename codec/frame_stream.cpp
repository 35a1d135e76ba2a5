#include "codec/frame_stream.hpp"

#include <algorithm>

#include "base/pool.hpp"
#include "base/spare_bytes.hpp"
#include "codec/png_filter.hpp"

namespace tessivor_codec {

namespace {

// Rows filtered by one task when a long run of rows arrives at once.
constexpr size_t ROWS_PER_TASK = 8;

}  // namespace

FrameStream::FrameStream(size_t row_bytes, size_t rows, bool parallel, size_t chunk)
    : row_bytes_(row_bytes),
      rows_(rows),
      chunk_(chunk),
      parallel_(parallel),
      filtered_(tessivor_core::spare_bytes(rows * (row_bytes + 1))),
      zero_row_(row_bytes, 0),
      waiting_(std::make_unique<std::atomic<uint8_t>[]>(rows)),
      chunks_(chunk_count(rows * (row_bytes + 1), chunk)) {
    const size_t pieces = chunks_.size(), slot = row_bytes + 1;
    rows_left_ = std::make_unique<std::atomic<size_t>[]>(pieces);
    for (size_t r = 0; r < rows; ++r) {
        waiting_[r].store(2, std::memory_order_relaxed);
        for (size_t c = r * slot / chunk; c <= ((r + 1) * slot - 1) / chunk; ++c)
            rows_left_[c].fetch_add(1, std::memory_order_relaxed);
    }
    // An image of no bytes still ends its stream with one (empty) piece.
    if (rows * slot == 0) chunks_[0] = deflate_chunk({}, true);
}

FrameStream::~FrameStream() { tessivor_core::keep_spare_bytes(std::move(filtered_)); }

bool FrameStream::arrive(size_t r) { return waiting_[r].fetch_sub(1, std::memory_order_acq_rel) == 1; }

void FrameStream::filter(const uint8_t* pixels, size_t r) {
    const size_t slot = row_bytes_ + 1, total = rows_ * slot;
    const uint8_t* cur = pixels + r * row_bytes_;
    filter_row(cur, r == 0 ? zero_row_.data() : cur - row_bytes_, filtered_.data() + r * slot, row_bytes_);
    // The pieces this row's bytes fall into; the row that completes a piece
    // deflates it.
    for (size_t c = r * slot / chunk_; c <= ((r + 1) * slot - 1) / chunk_; ++c) {
        if (rows_left_[c].fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
        const size_t begin = c * chunk_;
        chunks_[c] = deflate_chunk({filtered_.data() + begin, std::min(chunk_, total - begin)}, c + 1 == chunks_.size());
    }
}

void FrameStream::rows_ready(const uint8_t* pixels, size_t y0, size_t y1) {
    if (y0 >= y1) return;
    // Rows whose row above arrived with them; in tasks of a few rows when the
    // run is long.
    const size_t inner = y1 - y0 - 1, tasks = (inner + ROWS_PER_TASK - 1) / ROWS_PER_TASK;
    tessivor_core::pool::for_each(tasks, parallel_ && tasks > 1, [&](size_t t) {
        const size_t begin = y0 + 1 + t * ROWS_PER_TASK, end = std::min(y1, begin + ROWS_PER_TASK);
        for (size_t r = begin; r < end; ++r) filter(pixels, r);
    });
    // The first row waits for the row above, the row after the last for ours.
    if (y0 == 0 || arrive(y0)) filter(pixels, y0);
    if (y1 < rows_ && arrive(y1)) filter(pixels, y1);
}

std::vector<uint8_t> FrameStream::finish() { return zlib_of_chunks(chunks_); }

}  // namespace tessivor_codec
