// The PDF file: numbered objects, written in number order behind the header,
// then the cross-reference table and the trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessivor_render_pdf {

// Deflate levels: page and form content streams, and everything else
// (images, soft masks, fonts, character maps).
inline constexpr int CONTENT_LEVEL = 3;
inline constexpr int BINARY_LEVEL = 6;
// A stream written as it is, without a filter.
inline constexpr int NO_DEFLATE = -1;

class PdfFile {
public:
    // A new object number; its body is set later.
    uint32_t reserve();
    // Sets the body of object `id`: a dictionary, array or other value.
    void set(uint32_t id, std::string body);
    // Sets object `id` to a stream deflated at `level`; `entries` are the
    // dictionary entries besides /Length and /Filter.
    void set_stream(uint32_t id, std::string_view entries, std::string_view data, int level);
    uint32_t add(std::string body) {
        const uint32_t id = reserve();
        set(id, std::move(body));
        return id;
    }
    uint32_t add_stream(std::string_view entries, std::string_view data, int level) {
        const uint32_t id = reserve();
        set_stream(id, entries, data, level);
        return id;
    }

    // The whole file. Every reserved object must have been set.
    std::string finish(uint32_t catalog, std::optional<uint32_t> info) const;

private:
    std::vector<std::string> bodies_;  // object n at index n - 1
};

// "n 0 R"
std::string ref(uint32_t id);

}  // namespace tessivor_render_pdf
