#include "text/hb.hpp"

#include <map>
#include <vector>
#include <mutex>

namespace tessivor_text {

HbFace open_face(const tessivor_core::FontData& font) {
    const tessivor_core::SharedBytes& bytes = font.data;
    // The blob's own reference to the buffer, dropped when the blob goes.
    auto* keep = new tessivor_core::SharedBytes(bytes);
    HbBlob blob(hb_blob_create(bytes ? reinterpret_cast<const char*>(bytes->data()) : nullptr,
                               bytes ? unsigned(bytes->size()) : 0, HB_MEMORY_MODE_READONLY, keep,
                               [](void* p) { delete static_cast<tessivor_core::SharedBytes*>(p); }));
    return HbFace(hb_face_create(blob.get(), font.index));
}

HbFont open_font(const tessivor_core::FontData& font) { return HbFont(hb_font_create(open_face(font).get())); }

namespace {

// Far more faces than a process uses at once: the body family in four
// styles, the math, symbol and fallback faces.
constexpr size_t SHARED_FACES = 64;

// One mutex guards the map and the use count, and is held while a missing
// face is parsed and opened, so no face is opened twice; a miss is rare, as a
// process uses a handful of faces. The faces handed out are immutable, and
// their shared_ptr keeps them alive after they leave the map.
struct SharedFaces {
    struct Entry {
        std::shared_ptr<const SharedFace> face;
        uint64_t last_use = 0;
    };
    std::mutex lock;
    std::map<std::pair<const void*, uint32_t>, Entry> entries;  // by buffer identity and face index
    uint64_t uses = 0;
};

SharedFaces& shared_faces() {
    static SharedFaces FACES;
    return FACES;
}

}  // namespace

std::shared_ptr<const SharedFace> shared_face(const tessivor_core::FontData& font) {
    SharedFaces& faces = shared_faces();
    std::lock_guard hold(faces.lock);
    const std::pair key{font.identity(), font.index};
    auto it = faces.entries.find(key);
    if (it == faces.entries.end()) {
        if (faces.entries.size() >= SHARED_FACES) {
            // The entry keeps its buffer alive, so no other buffer can take
            // its address while it is here; one dropped here lives on with
            // whoever still holds it.
            auto oldest = faces.entries.begin();
            for (auto e = faces.entries.begin(); e != faces.entries.end(); ++e)
                if (e->second.last_use < oldest->second.last_use) oldest = e;
            faces.entries.erase(oldest);
        }
        auto face = std::make_shared<SharedFace>();
        face->font = font;
        if (font.data) face->face = parse_face(*font.data, font.index);
        if (face->face) {
            face->hb = open_font(font);
            hb_font_make_immutable(face->hb.get());
            face->cmap = CharMap(*face->face);
            face->vmetrics = raw_vmetrics(*face->face);
        }
        it = faces.entries.emplace(key, SharedFaces::Entry{std::move(face), 0}).first;
    }
    it->second.last_use = ++faces.uses;
    return it->second.face;
}

std::vector<uint8_t> single_face_file(const tessivor_core::FontData& font) {
    HbFace face = open_face(font);
    const unsigned count = hb_face_get_table_tags(face.get(), 0, nullptr, nullptr);
    if (count == 0) return {};
    std::vector<hb_tag_t> tags(count);
    unsigned got = count;
    hb_face_get_table_tags(face.get(), 0, &got, tags.data());
    HbFace builder(hb_face_builder_create());
    for (unsigned i = 0; i < got; ++i) {
        HbBlob table(hb_face_reference_table(face.get(), tags[i]));
        hb_face_builder_add_table(builder.get(), tags[i], table.get());
    }
    HbBlob out(hb_face_reference_blob(builder.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(out.get(), &length);
    return std::vector<uint8_t>(data, data + length);
}

namespace {

OutlineSink& sink(void* data) { return *static_cast<OutlineSink*>(data); }

void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { sink(d).move_to(x, y); }
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) { sink(d).line_to(x, y); }
void quad_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
    sink(d).quad_to(cx, cy, x, y);
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
    sink(d).cubic_to(c1x, c1y, c2x, c2y, x, y);
}
void close_path(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { sink(d).close(); }

// Made once, immutable, shared by every thread.
hb_draw_funcs_t* draw_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

void draw_glyph(hb_font_t* font, hb_codepoint_t glyph, OutlineSink& sink) {
    // HarfBuzz 7 renamed the call; Debian 12 ships 6.0.
#if HB_VERSION_ATLEAST(7, 0, 0)
    hb_font_draw_glyph(font, glyph, draw_funcs(), &sink);
#else
    hb_font_get_glyph_shape(font, glyph, draw_funcs(), &sink);
#endif
}

}  // namespace tessivor_text
