/*
 * Assembles a PDF from numbered object bodies: reserve hands out numbers in order, set and
 * set_stream fill them, and finish writes each object at a recorded byte offset, then the
 * cross-reference table and trailer. Each stream's /Length counts the bytes actually written,
 * deflated through zlib unless the level is NO_DEFLATE.
 */
#include "render-pdf/file.hpp"

#include <cstdio>

#include "base/error.hpp"
#include "codec/deflate.hpp"

namespace tessivor_render_pdf {

std::string ref(uint32_t id) { return std::to_string(id) + " 0 R"; }

// Numbers start at 1: the first reserve leaves one empty body and returns 1.
uint32_t PdfFile::reserve() {
    bodies_.emplace_back();
    return uint32_t(bodies_.size());
}

void PdfFile::set(uint32_t id, std::string body) {
    // Object n lives at index n - 1, so id 0 wraps to a huge index.
    tessivor_core::check_index(id - 1, bodies_.size());
    bodies_[id - 1] = std::move(body);
}

void PdfFile::set_stream(uint32_t id, std::string_view entries, std::string_view data, int level) {
    if (level == NO_DEFLATE) {
        std::string body = "<</Length " + std::to_string(data.size());
        // Entries go inside the same dictionary after /Length, so they must start with a key.
        body += entries;
        body += ">>\nstream\n";
        body += data;
        body += "\nendstream";
        set(id, std::move(body));
        return;
    }
    // On this thread: the export uses no workers. zlib keeps the files' bytes
    // as they have always been.
    const std::vector<uint8_t> packed =
        tessivor_codec::zlib_stream({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, false,
                                    tessivor_codec::DEFLATE_CHUNK, level, tessivor_codec::Encoder::zlib);
    std::string body = "<</Length " + std::to_string(packed.size()) + "/Filter/FlateDecode";
    body += entries;
    body += ">>\nstream\n";
    body.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    body += "\nendstream";
    set(id, std::move(body));
}

std::string PdfFile::finish(uint32_t catalog, std::optional<uint32_t> info) const {
    size_t total = 64;
    // The 48 extra bytes per object roughly cover its obj/endobj framing and its 20-byte xref
    // entry, so the output seldom reallocates.
    for (const std::string& b : bodies_) total += b.size() + 48;
    std::string out;
    out.reserve(total);
    // The comment of high bytes marks the file as binary for transfer tools.
    out += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets(bodies_.size());
    for (size_t i = 0; i < bodies_.size(); ++i) {
        offsets[i] = out.size();
        out += std::to_string(i + 1);
        out += " 0 obj\n";
        out += bodies_[i];
        out += "\nendobj\n";
    }
    const size_t xref = out.size();
    // Entry 0 heads the free list, so the count is bodies plus one: three objects give "0 4".
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t offset : offsets) {
        // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, 'n', then a
        // space and a newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    out += "trailer\n<</Size " + std::to_string(bodies_.size() + 1) + "/Root " + ref(catalog);
    if (info) out += "/Info " + ref(*info);
    // startxref points at the byte offset of the "xref" keyword, which was taken before the table
    // was written.
    out += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace tessivor_render_pdf
