// The SVG document for scenes that Python cannot build yet or cannot reach:
// glyph runs, marker sets, empty clip paths, font collections.
#include <gtest/gtest.h>

#include <hb.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "codec/base64.hpp"
#include "render-svg/document.hpp"
#include "render-svg/fonts.hpp"
#include "render-svg/writer.hpp"

using namespace tessivor_core;
using namespace tessivor_render_svg;

namespace {

// Prologue every expected document starts with: the 100 x 50 scene that document() builds gives
// width 100pt, height 50pt and the matching viewBox.
const std::string HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100pt\" "
    "height=\"50pt\" viewBox=\"0 0 100 50\">\n";

std::vector<uint8_t> read_font(const std::string& name) {
    // The built-in fonts of the source tree (not found from __FILE__, which a
    // compiler cache may have made relative to some other folder).
    const std::string path = std::string(TESSIVOR_FONT_DIR) + name;
    std::ifstream in(path, std::ios::binary);
    // ADD_FAILURE is not fatal, so a missing font is reported and the test goes on with an empty
    // vector.
    if (!in) ADD_FAILURE() << "font not found: " << path;
    // The braces build the default end-of-stream iterator, so the whole file is read.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

FontData font(const std::string& name, uint32_t index = 0) {
    std::vector<uint8_t> bytes = read_font(name);
    // The FontData keeps its own copy of the bytes, so the local vector can go at return.
    return FontData::copy_of(bytes.data(), bytes.size(), index);
}

GlyphRun run(const FontData& f, std::string text, std::vector<PositionedGlyph> glyphs, float size = 12.0f) {
    // Twelve is the default size, which is the font-size="12" the first text test expects.
    return GlyphRun{std::move(glyphs), std::move(text), f, size};
}

// The default colour is opaque black, written as fill="#000000" with no opacity attribute.
Node text_node(std::vector<GlyphRun> runs, double x, double y, Color color = {0, 0, 0, 255}) {
    return Node{TextNode{std::move(runs), x, y, color}};
}

// Every scene is 100 x 50, so each result begins with HEAD; 200.0 is passed unchanged to
// svg_document.
std::string document(std::vector<Node> nodes) { return svg_document(Scene{std::move(nodes), 100, 50}, 200.0); }

// The @font-face rule exactly as the document writes it: the whole font file in base64 under the
// given family name, so tests can compare or measure it.
std::string font_face(const std::string& family, const std::vector<uint8_t>& bytes) {
    std::string b64;
    tessivor_codec::append_base64(b64, bytes);
    return "@font-face{font-family:'" + family + "';src:url(data:font/ttf;base64," + b64 + ") format('truetype');}\n";
}

// Reads a big-endian 32-bit value, the byte order of font files.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// Writes v big-endian: byte i takes bits 31 - 8i down to 24 - 8i.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// A font collection of the given single-font files, each face with its own
// copy of its tables.
std::vector<uint8_t> collection_of(const std::vector<std::vector<uint8_t>>& fonts) {
    // Collection header: the 'ttcf' tag, version 0x00010000, the face count, then one 4-byte
    // directory offset per face; two fonts give 12 + 8 = 20 bytes.
    size_t header = 12 + 4 * fonts.size();
    std::vector<uint8_t> out(header);
    std::memcpy(out.data(), "ttcf", 4);
    put32(out, 4, 0x00010000);
    put32(out, 8, uint32_t(fonts.size()));
    std::vector<size_t> dirs;
    for (size_t f = 0; f < fonts.size(); ++f) {
        const auto& src = fonts[f];
        // A font's table count is the big-endian 16-bit value at bytes 4 and 5.
        const size_t num_tables = size_t(src[4]) << 8 | src[5];
        // The directory is the 12-byte offset table plus a 16-byte record per table.
        const size_t dir_len = 12 + 16 * num_tables;
        // The face's entry in the header points to where its directory copy is about to go.
        put32(out, 12 + 4 * f, uint32_t(out.size()));
        // Kept so that the second pass can rewrite the table offsets in this copy of the
        // directory.
        dirs.push_back(out.size());
        out.insert(out.end(), src.begin(), src.begin() + dir_len);
    }
    // Table data goes after all the directories, so each record's offset (bytes 8 to 11) is
    // rewritten to the table's new place; lengths and checksums are copied as they were.
    for (size_t f = 0; f < fonts.size(); ++f) {
        const auto& src = fonts[f];
        const size_t num_tables = size_t(src[4]) << 8 | src[5];
        for (size_t t = 0; t < num_tables; ++t) {
            const size_t rec = 12 + 16 * t;
            const uint32_t offset = be32(src, rec + 8), length = be32(src, rec + 12);
            put32(out, dirs[f] + rec + 8, uint32_t(out.size()));
            out.insert(out.end(), src.begin() + offset, src.begin() + offset + length);
            while (out.size() % 4) out.push_back(0);
        }
    }
    return out;
}

std::string table_of(const std::vector<uint8_t>& file, uint32_t index, hb_tag_t tag) {
    // The blob points into file without copying (read-only mode, no destroy callback), so file
    // must outlive it; it is released only after the face and table.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()), unsigned(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_blob_t* table = hb_face_reference_table(face, tag);
    unsigned len = 0;
    const char* data = hb_blob_get_data(table, &len);
    // An absent table gives no data and length 0, hence an empty string.
    std::string out(data ? data : "", len);
    hb_blob_destroy(table);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

}  // namespace

TEST(SvgDocument, TextRunInAnEmbeddedFont) {
    const FontData sans = font("LiberationSans-Regular.ttf");
    const std::string svg =
        document({text_node({run(sans, "ab", {{0, 0, 5, 0, 68}, {5.5f, -1.5f, 5, 1, 69}})}, 10, 20)});
    EXPECT_EQ(svg, HEAD + "<defs><style>\n" + font_face("TessivorFont0", *sans.data) +
                       "</style></defs>\n"
                       "<text x=\"10.000 15.500\" y=\"20.000 18.500\" font-family=\"'TessivorFont0', sans-serif\" "
                       "font-size=\"12\" fill=\"#000000\" xml:space=\"preserve\">ab</text>\n"
                       "</svg>\n");
}

TEST(SvgDocument, FontsAreEmbeddedOncePerFileInOrderOfUse) {
    const FontData regular = font("LiberationSans-Regular.ttf");
    const FontData bold = font("LiberationSans-Bold.ttf");
    const PositionedGlyph g{0, 0, 5, 0, 68};
    Group group;
    group.children.push_back(text_node({run(bold, "b", {g}, 10.5f)}, 1, 2, {255, 0, 0, 128}));
    const std::string svg = document({
        text_node({run(regular, "a", {g}), run(regular, "", {})}, 0, 0),
        Node{std::move(group)},
        text_node({run(regular, "c", {g})}, 0, 0),
    });
    // Only true if there are exactly two rules and the first is as long as the regular font's, so
    // the regular font is not embedded twice though used in two nodes.
    EXPECT_EQ(svg.find("@font-face"), svg.rfind("@font-face") - font_face("TessivorFont0", *regular.data).size());
    // The regular font, used first, is TessivorFont0 and precedes the bold one.
    EXPECT_NE(svg.find(font_face("TessivorFont0", *regular.data) + font_face("TessivorFont1", *bold.data)),
              std::string::npos);
    // The run without glyphs writes no element; the translucent run carries opacity.
    EXPECT_NE(svg.find("<text x=\"1.000\" y=\"2.000\" font-family=\"'TessivorFont1', sans-serif\" font-size=\"10.5\" "
                       "fill=\"#ff0000\" opacity=\"0.502\" xml:space=\"preserve\">b</text>\n"),
              std::string::npos);
    size_t texts = 0;
    for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) ++texts;
    // Three text elements, for a, b and c; the empty run adds none.
    EXPECT_EQ(texts, 3u);
}

TEST(SvgDocument, TextIsEscapedAndForbiddenCharactersDropped) {
    std::string out;
    append_escaped_text(out, "a&b<c>d\"e'f");
    // Only the single quote is left as is.
    EXPECT_EQ(out, "a&amp;b&lt;c&gt;d&quot;e'f");
    out.clear();
    // NUL, BEL, ESC, U+FFFE and a stray continuation byte go; tab, newline,
    // carriage return, DEL and non-ASCII text stay.
    append_escaped_text(out, std::string("x\0y\a\x1b\t\n\r\x7f\xef\xbf\xbe\x80\xc3\xa9\xf0\x9f\x99\x82z", 21));
    EXPECT_EQ(out, "xy\t\n\r\x7f\xc3\xa9\xf0\x9f\x99\x82z");
    out.clear();
    append_escaped_text(out, "\xed\xa0\x80|\xc0\xaf|\xe2\x82");  // a surrogate, an overlong form, a cut sequence
    // Each of the three malformed sequences goes whole, leaving only the separators.
    EXPECT_EQ(out, "||");
}

TEST(SvgDocument, PathDataAsStored) {
    const Path path = {MoveTo{{1, 2}}, LineTo{{3, -4.5}}, QuadTo{{1, 1}, {2, 2}},
                       CurveTo{{0.0005, 0}, {1, NAN}, {INFINITY, 6}}, ClosePath{}};
    // Three decimals each, so 0.0005 becomes 0.001, while NaN and infinity come out as printed,
    // not refused.
    EXPECT_EQ(path_data(path), "M1.000 2.000 L3.000 -4.500 Q1.000 1.000 2.000 2.000 "
                               "C0.001 0.000 1.000 NaN inf 6.000 Z");
    EXPECT_EQ(path_data({}), "");
    // A close with no move before it is still written.
    EXPECT_EQ(path_data({ClosePath{}, ClosePath{}}), "Z Z");
}

TEST(SvgDocument, MarkersShareOneShape) {
    const Path square = {MoveTo{{-1, -1}}, LineTo{{1, -1}}, LineTo{{1, 1}}, ClosePath{}};
    const Stroke edge{std::nullopt, 0.5, {0, 0, 255, 255}, LineCap::Butt, LineJoin::Miter};
    const std::string svg = document({
        Node{MarkersNode{square, {}, std::nullopt, std::nullopt, Color{1, 2, 3, 255}, FillRule::NonZero}},
        Node{MarkersNode{square, {{10, 20}, {30.5, 40}}, std::nullopt, edge, Color{1, 2, 3, 255}, FillRule::EvenOdd}},
        Node{MarkersNode{square, {{1, 2}, {3, 4}, {5, 6}}, std::vector<Color>{{255, 0, 0, 255}, {0, 255, 0, 64}},
                         std::nullopt, std::nullopt, FillRule::NonZero}},
    });
    // The node with no offsets writes nothing and takes no id, so the next node's shape is m0; the
    // third offset of the last node has no colour and gets no use, and alpha 64 becomes
    // fill-opacity 0.251.
    EXPECT_EQ(svg, HEAD +
                       "<defs><path id=\"m0\" d=\"M-1.000 -1.000 L1.000 -1.000 L1.000 1.000 Z\"/>\n"
                       "<path id=\"m1\" d=\"M-1.000 -1.000 L1.000 -1.000 L1.000 1.000 Z\"/>\n"
                       "</defs>\n"
                       "<g fill=\"#010203\" fill-rule=\"evenodd\" stroke=\"#0000ff\" stroke-width=\"0.500\">\n"
                       "<use xlink:href=\"#m0\" x=\"10.000\" y=\"20.000\"/>\n"
                       "<use xlink:href=\"#m0\" x=\"30.500\" y=\"40.000\"/>\n"
                       "</g>\n"
                       "<g fill=\"none\" stroke=\"none\">\n"
                       "<use xlink:href=\"#m1\" x=\"1.000\" y=\"2.000\" fill=\"#ff0000\"/>\n"
                       "<use xlink:href=\"#m1\" x=\"3.000\" y=\"4.000\" fill=\"#00ff00\" fill-opacity=\"0.251\"/>\n"
                       "</g>\n"
                       "</svg>\n");
}

// A clip path that draws nothing (empty, a lone move) does not clip, as in
// the other exporters: no clipPath is written and no id is used.
TEST(SvgDocument, AClipThatDrawsNothingIsLeftOut) {
    Group empty, lone, kept;
    empty.clip = ClipPath{{}, FillRule::EvenOdd};
    // A NaN opacity adds no attribute: the group below is a bare <g>.
    empty.opacity = NAN;
    lone.clip = ClipPath{{MoveTo{{1, 2}}}, FillRule::NonZero};
    kept.clip = ClipPath{{MoveTo{{0, 0}}, LineTo{{4, 0}}, LineTo{{0, 4}}, ClosePath{}}, FillRule::NonZero};
    const std::string svg = document({Node{std::move(empty)}, Node{std::move(lone)}, Node{std::move(kept)}});
    // Ids count only clips that are written, so the kept clip is clip0.
    EXPECT_EQ(svg, HEAD +
                       "<defs><clipPath id=\"clip0\" clipPathUnits=\"userSpaceOnUse\">"
                       "<path d=\"M0.000 0.000 L4.000 0.000 L0.000 4.000 Z\"/></clipPath>\n</defs>\n"
                       "<g>\n</g>\n<g>\n</g>\n<g clip-path=\"url(#clip0)\">\n</g>\n"
                       "</svg>\n");
}

// A colour list shorter than the offsets (no builder makes one) ends the
// set: the markers without a colour are not drawn, as in the other exporters.
TEST(SvgDocument, MarkersBeyondTheColourListAreLeftOut) {
    MarkersNode node;
    node.template_path = {MoveTo{{-1, -1}}, LineTo{{1, -1}}, LineTo{{1, 1}}, ClosePath{}};
    node.offsets = {{10, 10}, {20, 10}, {30, 10}};
    node.colors = std::vector<Color>{{255, 0, 0, 255}};
    node.fill = Color{255, 0, 0, 255};
    const std::string svg = document({Node{std::move(node)}});
    EXPECT_NE(svg.find("<use xlink:href=\"#m0\" x=\"10.000\" y=\"10.000\" fill=\"#ff0000\"/>"), std::string::npos);
    // No second <use> follows the first: the markers past the single colour are dropped, whatever
    // the node's fill.
    EXPECT_EQ(svg.find("<use", svg.find("<use") + 1), std::string::npos) << svg;
}

TEST(SvgDocument, ImagesWithoutMatchingPixelsAreLeftOut) {
    const auto image = [](size_t bytes, uint32_t w, uint32_t h) {
        // A w x h image needs w * h * 4 bytes; the node draws it in a 10 x 10 box at the origin.
        return Node{ImageNode{ImageData{share(std::vector<uint8_t>(bytes, 255)), {}, {}, w, h}, 0, 0, 10, 10}};
    };
    // Too few bytes (15 for 2 x 2), zero size and zero height each write no element at all.
    EXPECT_EQ(document({image(15, 2, 2), image(0, 0, 0), image(16, 2, 0)}), HEAD + "</svg>\n");
    EXPECT_NE(document({image(16, 2, 2)}).find("<image x=\"0.000\" y=\"0.000\" width=\"10.000\" height=\"10.000\" "
                                               "preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,"),
              std::string::npos);
}

TEST(SvgFonts, FaceOfACollectionIsEmbeddedAlone) {
    const std::vector<uint8_t> regular = read_font("LiberationSans-Regular.ttf");
    const std::vector<uint8_t> bold = read_font("LiberationSans-Bold.ttf");
    const std::vector<uint8_t> ttc = collection_of({regular, bold});
    const FontData first = FontData::copy_of(ttc.data(), ttc.size(), 0);
    const FontData second = FontData::copy_of(ttc.data(), ttc.size(), 1);
    // Face 0 of the collection is expected back as the data it came from, unchanged.
    EXPECT_EQ(embeddable_face(first), first.data);  // face 0 is what a browser reads anyway

    const SharedBytes alone = embeddable_face(second);
    ASSERT_TRUE(alone);
    ASSERT_GE(alone->size(), 4u);
    // 0x00010000 is the version of a single TrueType font, where a collection starts with 'ttcf'.
    EXPECT_EQ(be32(*alone, 0), 0x00010000u);  // a single TrueType font, not a collection
    const uint16_t num_tables = uint16_t(bold[4] << 8 | bold[5]);
    for (uint16_t t = 0; t < num_tables; ++t) {
        const hb_tag_t tag = be32(bold, 12 + 16 * t);
        std::string got = table_of(*alone, 0, tag), want = table_of(bold, 0, tag);
        if (tag == HB_TAG('h', 'e', 'a', 'd') && got.size() >= 12 && want.size() >= 12)
            got.replace(8, 4, want, 8, 4);  // the whole-file checksum is the new file's own
        // Every table of the bold file must match byte for byte in the extracted face, with the
        // head checksum field at bytes 8 to 11 excepted.
        EXPECT_EQ(got, want) << "table " << t;
    }
    // A single font with a stray index is embedded as it is.
    const FontData single = FontData::copy_of(bold.data(), bold.size(), 3);
    // The index is ignored for a file that is not a collection.
    EXPECT_EQ(embeddable_face(single), single.data);
    // An index beyond the collection leaves the file whole.
    const FontData missing = FontData::copy_of(ttc.data(), ttc.size(), 7);
    // Index 7 is past the two faces, so the file is handed back whole.
    EXPECT_EQ(embeddable_face(missing), missing.data);
}

TEST(SvgDocument, DeepNestingIsWalkedWithoutExhaustingTheStack) {
    // A million groups in a chain, a path at the bottom and a font in it: far
    // deeper than a thread's stack would allow a recursive walk.
    constexpr size_t depth = 1'000'000;
    const FontData sans = font("LiberationSans-Regular.ttf");
    Group chain;
    chain.children.push_back(text_node({run(sans, "a", {{0, 0, 5, 0, 68}})}, 0, 0));
    chain.clip = ClipPath{{MoveTo{{0, 0}}, LineTo{{9, 0}}, LineTo{{0, 9}}, ClosePath{}}, FillRule::NonZero};
    // The loop wraps the innermost group depth - 1 times, so there are exactly depth groups.
    for (size_t i = 1; i < depth; ++i) {
        Group outer;
        outer.children.push_back(Node{std::move(chain)});
        chain = std::move(outer);
    }
    Scene scene{{}, 100, 50};
    scene.nodes.push_back(Node{std::move(chain)});
    const std::string svg = svg_document(scene, 200.0);
    EXPECT_NE(svg.find("@font-face{font-family:'TessivorFont0'"), std::string::npos);
    EXPECT_NE(svg.find("<g clip-path=\"url(#clip0)\">\n<text x=\"0.000\" y=\"0.000\" "
                       "font-family=\"'TessivorFont0', sans-serif\""),
              std::string::npos);
    size_t open = 0, close = 0;
    for (size_t at = svg.find("<g"); at != std::string::npos; at = svg.find("<g", at + 1)) ++open;
    for (size_t at = svg.find("</g>"); at != std::string::npos; at = svg.find("</g>", at + 1)) ++close;
    // Each group writes one opening and one closing tag, so both counts equal depth.
    EXPECT_EQ(open, depth);
    EXPECT_EQ(close, depth);
    // Take the chain apart level by level: its own destruction would recurse.
    Node top = std::move(scene.nodes[0]);
    // The loop stops at the innermost group's text child, which is not a group.
    while (auto* g = std::get_if<Group>(&top.kind)) {
        if (g->children.empty()) break;
        // The child is moved out first, so overwriting top destroys a group whose child is already
        // empty, one level at a time.
        Node inner = std::move(g->children[0]);
        top = std::move(inner);
    }
}
