// deflate_replay_tool: reads a PNG image's filtered rows from stdin, deflates
// them as the PNG writer does (pieces of DEFLATE_CHUNK bytes at level 6 with
// libdeflate), writes the zlib stream to stdout and the count of pieces that
// fell back to zlib to stderr. When the stream equals the image's own, the
// count is that of the export that wrote it.
#include <cstdio>
#include <vector>

#include "codec/deflate.hpp"

int main() {
    std::vector<uint8_t> in;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) in.insert(in.end(), buf, buf + n);
    const uint64_t before = tessivor_codec::zlib_fallback_count();
    const std::vector<uint8_t> out = tessivor_codec::zlib_stream(in);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fprintf(stderr, "%llu\n", (unsigned long long)(tessivor_codec::zlib_fallback_count() - before));
    return 0;
}
