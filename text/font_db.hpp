// The host font database: the faces named by the host's fontconfig
// configuration and font directories, then the built-in Liberation Sans faces.
// Building it reads files only: it writes nothing, prints nothing, and skips
// whatever cannot be read or parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/font_data.hpp"
#include "text/sfnt.hpp"

namespace tessivor_text {

using tessivor_core::FontData;
using tessivor_core::SharedBytes;

// The environment the configuration is read under (unset variables absent).
struct FontEnv {
    std::optional<std::string> fontconfig_file, home, xdg_config_home, xdg_data_home, xdg_cache_home;
    static FontEnv from_process();
};

// The font directories to scan, in order: those the configuration names, or
// the fixed fallback directories when it names none.
std::vector<std::string> font_directories(const FontEnv& env);

struct FaceRecord {
    FaceInfo info;
    uint32_t index = 0;  // face index within its file
    std::string path;    // the file, for faces found on disk
    SharedBytes memory;  // the bytes, for built-in faces
};

struct FontDatabase {
    std::vector<FaceRecord> faces;
};

// Steps of the build: the faces of every font file under the directories,
// then the four built-in Liberation Sans faces.
FontDatabase build_font_database(const FontEnv& env);
void scan_directories(FontDatabase& db, const std::vector<std::string>& dirs);
void add_builtin_faces(FontDatabase& db);

// The best face of exactly this family (byte-for-byte name match) by the CSS
// matching rules: stretch, then style, then weight. Nothing when no face has
// the family.
const FaceRecord* query_family(const FontDatabase& db, std::string_view family, uint16_t weight,
                               uint16_t stretch = 5, FontStyle style = FontStyle::Normal);

// A face with a private copy of its file's bytes; nothing when the file can no
// longer be read whole. The copy is kept and handed out again for the same
// record while its file stays unchanged.
std::optional<FontData> load_host_face(const FaceRecord& record);

}  // namespace tessivor_text
