// Whole raw-deflate streams made into pieces of a longer stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessivor_codec {

// Turns a whole raw-deflate stream (its last block marked final) into a piece
// that another stream may follow, as a sync flush would have ended it: the
// final block's mark is cleared and an empty stored block appended, so the
// piece ends byte-aligned with no final block. The block boundaries come
// from decoding the stream, which must give `decoded_length` bytes; false,
// with `raw` unchanged, when it does not.
bool to_flushed_piece(std::vector<uint8_t>& raw, size_t decoded_length);

}  // namespace tessivor_codec
