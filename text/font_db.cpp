#include "text/font_db.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "text/builtin_fonts.hpp"

namespace tessivor_text {

namespace {

// An open regular file, closed on destruction. Opened without blocking and
// checked after opening, so that a FIFO or device in its place is never
// waited on (it is not ok()).
class File {
public:
    explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ >= 0 && fstat(fd_, &stat_) == 0 && S_ISREG(stat_.st_mode)) size_ = uint64_t(stat_.st_size);
    }
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool ok() const { return fd_ >= 0 && size_; }
    uint64_t size() const { return *size_; }
    // Which file, and which version of it, this is.
    bool same_version(const struct stat& other) const {
        return stat_.st_dev == other.st_dev && stat_.st_ino == other.st_ino && stat_.st_size == other.st_size &&
               stat_.st_mtim.tv_sec == other.st_mtim.tv_sec && stat_.st_mtim.tv_nsec == other.st_mtim.tv_nsec &&
               stat_.st_ctim.tv_sec == other.st_ctim.tv_sec && stat_.st_ctim.tv_nsec == other.st_ctim.tv_nsec;
    }
    const struct stat& status() const { return stat_; }

    // Exactly len bytes at off, or nothing (also when the file has shrunk).
    std::optional<std::vector<uint8_t>> read(uint64_t off, size_t len) const {
        if (off > *size_ || *size_ - off < len) return std::nullopt;
        std::vector<uint8_t> out(len);
        size_t done = 0;
        while (done < len) {
            ssize_t n = pread(fd_, out.data() + done, len - done, off_t(off + done));
            if (n <= 0) return std::nullopt;
            done += size_t(n);
        }
        return out;
    }

private:
    int fd_;
    struct stat stat_ {};
    std::optional<uint64_t> size_;
};

constexpr uint32_t RECORD_TABLES[] = {HeadTable::TAG, HheaTable::TAG, MaxpTable::TAG, Os2Table::TAG, NameTable::TAG};

// Reads only the tables a face record needs, laid end to end in one buffer,
// and checks the face as parse_face would.
std::optional<FaceInfo> read_face_info(const File& file, uint64_t start) {
    std::optional<std::vector<uint8_t>> header = file.read(start, OffsetTable::SIZE);
    if (!header || !is_sfnt_version(OffsetTable{*header}.sfnt_version())) return std::nullopt;
    uint16_t count = OffsetTable{*header}.num_tables();
    std::optional<std::vector<uint8_t>> dir =
        file.read(start + OffsetTable::SIZE, size_t(count) * TableRecords::RECORD_SIZE);
    if (!dir) return std::nullopt;
    std::vector<uint8_t> bytes;
    std::vector<Face::Table> tables;
    for (uint16_t i = 0; i < count; ++i) {
        const auto [t, offset, length] = TableRecords{*dir}[i];
        if (std::find(std::begin(RECORD_TABLES), std::end(RECORD_TABLES), t) == std::end(RECORD_TABLES)) continue;
        if (std::any_of(tables.begin(), tables.end(), [t](const Face::Table& r) { return r.tag == t; })) continue;
        if (uint64_t(offset) + length > file.size()) continue;  // treated as absent, as in parse_face
        std::optional<std::vector<uint8_t>> data = file.read(offset, length);
        if (!data) return std::nullopt;
        tables.push_back({t, uint32_t(bytes.size()), length});
        bytes.insert(bytes.end(), data->begin(), data->end());
    }
    Face face{ByteSpan(bytes), tables};
    if (!usable(face)) return std::nullopt;
    return face_info(face);
}

bool font_extension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string_view ext = std::string_view(path).substr(dot + 1);
    for (std::string_view ok : {"ttf", "ttc", "otf", "otc", "TTF", "TTC", "OTF", "OTC"})
        if (ext == ok) return true;
    return false;
}

void scan_font_file(FontDatabase& db, const std::string& path) {
    File file(path);
    if (!file.ok()) return;
    std::optional<std::vector<uint8_t>> head = file.read(0, CollectionHeader::SIZE);
    if (!head) return;
    std::vector<uint64_t> starts = {0};
    if (const CollectionHeader collection{*head}; collection.is_collection()) {
        uint32_t n = collection.num_fonts();
        if (uint64_t(n) * CollectionHeader::OFFSET_SIZE > file.size()) return;
        // The header with its offsets, read whole.
        std::optional<std::vector<uint8_t>> whole =
            file.read(0, CollectionHeader::SIZE + size_t(n) * CollectionHeader::OFFSET_SIZE);
        if (!whole) return;
        starts.clear();
        for (uint32_t i = 0; i < n; ++i) starts.push_back(CollectionHeader{*whole}.font_offset(i));
    }
    for (uint32_t i = 0; i < starts.size(); ++i) {
        std::optional<FaceInfo> info = read_face_info(file, starts[i]);
        if (info) db.faces.push_back(FaceRecord{std::move(*info), i, path, nullptr});
    }
}

class Scanner {
public:
    explicit Scanner(FontDatabase& db) : db_(db) {}

    // Links are resolved first; every real path is visited once.
    void scan(const std::string& path) {
        std::unique_ptr<char, decltype(&std::free)> rp(realpath(path.c_str(), nullptr), &std::free);
        if (!rp) return;
        std::string real = rp.get();
        if (!visited_.insert(real).second) return;
        struct stat st;
        if (stat(real.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            DIR* d = opendir(real.c_str());
            if (!d) return;
            std::vector<std::string> names;
            while (dirent* e = readdir(d)) {
                std::string_view name = e->d_name;
                if (name != "." && name != "..") names.emplace_back(name);
            }
            closedir(d);
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) scan(real == "/" ? "/" + name : real + "/" + name);
        } else if (S_ISREG(st.st_mode) && font_extension(real)) {
            scan_font_file(db_, real);
        }
    }

private:
    FontDatabase& db_;
    std::unordered_set<std::string> visited_;
};

}  // namespace

void scan_directories(FontDatabase& db, const std::vector<std::string>& dirs) {
    Scanner scanner(db);
    for (const std::string& dir : dirs) scanner.scan(dir);
}

void add_builtin_faces(FontDatabase& db) {
    for (auto [bold, italic] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        std::span<const uint8_t> bytes = liberation_sans_bytes(bold, italic);
        SharedBytes copy = tessivor_core::share(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        std::optional<Face> face = parse_face(*copy, 0);
        if (!face) continue;
        db.faces.push_back(FaceRecord{face_info(*face), 0, {}, copy});
    }
}

FontDatabase build_font_database(const FontEnv& env) {
    FontDatabase db;
    scan_directories(db, font_directories(env));
    add_builtin_faces(db);
    return db;
}

namespace {

// Keeps the candidates whose key equals the value the CSS rule picks.
template <class Key>
void keep(std::vector<const FaceRecord*>& faces, Key key, int value) {
    std::erase_if(faces, [&](const FaceRecord* f) { return key(f) != value; });
}

// The nearest value below `want` (largest), or above it (smallest), if any.
template <class Key>
std::optional<int> nearest(const std::vector<const FaceRecord*>& faces, Key key, int want, bool below) {
    std::optional<int> best;
    for (const FaceRecord* f : faces) {
        int v = key(f);
        if (below ? v < want && (!best || v > *best) : v > want && (!best || v < *best)) best = v;
    }
    return best;
}

}  // namespace

const FaceRecord* query_family(const FontDatabase& db, std::string_view family, uint16_t weight, uint16_t stretch,
                               FontStyle style) {
    std::vector<const FaceRecord*> faces;
    for (const FaceRecord& f : db.faces)
        if (std::find(f.info.families.begin(), f.info.families.end(), family) != f.info.families.end())
            faces.push_back(&f);
    if (faces.empty()) return nullptr;

    // Stretch: exact, else towards normal first (narrower for normal or narrow
    // requests, wider for wide ones), then the other way.
    auto by_stretch = [](const FaceRecord* f) { return int(f->info.stretch); };
    if (std::any_of(faces.begin(), faces.end(), [&](auto* f) { return f->info.stretch == stretch; })) {
        keep(faces, by_stretch, stretch);
    } else {
        bool narrow_first = stretch <= 5;
        std::optional<int> v = nearest(faces, by_stretch, stretch, narrow_first);
        if (!v) v = nearest(faces, by_stretch, stretch, !narrow_first);
        keep(faces, by_stretch, *v);
    }

    // Style: italic falls back to oblique, oblique to italic, then normal;
    // normal falls back to oblique, then italic.
    FontStyle order[3];
    switch (style) {
        case FontStyle::Italic: order[0] = FontStyle::Italic, order[1] = FontStyle::Oblique, order[2] = FontStyle::Normal; break;
        case FontStyle::Oblique: order[0] = FontStyle::Oblique, order[1] = FontStyle::Italic, order[2] = FontStyle::Normal; break;
        case FontStyle::Normal: order[0] = FontStyle::Normal, order[1] = FontStyle::Oblique, order[2] = FontStyle::Italic; break;
    }
    auto by_style = [](const FaceRecord* f) { return int(f->info.style); };
    for (FontStyle s : order) {
        if (std::any_of(faces.begin(), faces.end(), [&](auto* f) { return f->info.style == s; })) {
            keep(faces, by_style, int(s));
            break;
        }
    }

    // Weight: exact; for 400..500 heavier up to 500, then lighter, then
    // heavier; below 400 lighter first; above 500 heavier first.
    auto by_weight = [](const FaceRecord* f) { return int(f->info.weight); };
    std::optional<int> w;
    if (std::any_of(faces.begin(), faces.end(), [&](auto* f) { return f->info.weight == weight; })) {
        w = weight;
    } else if (weight >= 400 && weight <= 500) {
        w = nearest(faces, by_weight, weight, false);
        if (w && *w > 500) w.reset();
        if (!w) w = nearest(faces, by_weight, weight, true);
        if (!w) w = nearest(faces, by_weight, 500, false);
    } else if (weight < 400) {
        w = nearest(faces, by_weight, weight, true);
        if (!w) w = nearest(faces, by_weight, weight, false);
    } else {
        w = nearest(faces, by_weight, weight, false);
        if (!w) w = nearest(faces, by_weight, weight, true);
    }
    keep(faces, by_weight, *w);
    return faces.front();
}

namespace {

// The bytes last loaded for each face record, with the version of the file
// they came from. A face resolved again (every change of the body family
// resolves afresh) gets the same bytes back while its file is unchanged, so
// memory and the caches keyed by font identity grow with the distinct faces
// used, not with the resolutions.
struct LoadedFace {
    struct stat version {};
    FontData font;
};
struct LoadedFaces {
    std::mutex lock;
    std::unordered_map<const FaceRecord*, LoadedFace> faces;
};
LoadedFaces LOADED_FACES;

}  // namespace

std::optional<FontData> load_host_face(const FaceRecord& record) {
    std::lock_guard hold(LOADED_FACES.lock);
    auto known = LOADED_FACES.faces.find(&record);
    if (record.memory) {
        if (known == LOADED_FACES.faces.end())
            known = LOADED_FACES.faces
                        .emplace(&record, LoadedFace{{}, FontData{tessivor_core::share(std::vector<uint8_t>(
                                                                      *record.memory)),
                                                                  record.index}})
                        .first;
        return known->second.font;
    }
    // The file is looked at every time: one that is gone or unreadable now
    // gives nothing, one that changed is read again.
    File file(record.path);
    if (!file.ok()) return std::nullopt;
    if (known != LOADED_FACES.faces.end() && file.same_version(known->second.version)) return known->second.font;
    std::optional<std::vector<uint8_t>> bytes = file.read(0, size_t(file.size()));
    if (!bytes) return std::nullopt;
    FontData font{tessivor_core::share(std::move(*bytes)), record.index};
    LOADED_FACES.faces.insert_or_assign(&record, LoadedFace{file.status(), font});
    return font;
}

}  // namespace tessivor_text
