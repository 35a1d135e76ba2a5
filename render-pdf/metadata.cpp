/*
 * Builds the XMP packet that describes the PDF. `xml_safe` turns every character that XML 1.0
 * cannot hold into U+FFFD. `xml_text` then escapes the markup characters in that output.
 * `xmp_packet` passes each given field through `xml_text` and writes it in its Dublin Core or PDF
 * schema element, then marks the file as PDF/UA part 1.
 */
#include "render-pdf/metadata.hpp"

#include "base/utf8.hpp"

namespace tessivor_render_pdf {

std::string xml_safe(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = tessivor_core::utf8_next(utf8, i, tessivor_core::Utf8Policy::Skip);
        // This is XML 1.0's Char production. For example, U+0001 and U+FFFE become U+FFFD, while
        // tab, LF and CR are kept.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        tessivor_core::append_utf8(out, allowed ? c : 0xFFFD);
    }
    return out;
}

std::string xml_text(std::string_view utf8) {
    std::string out;
    // Escaping byte by byte is sound because every byte of a multibyte UTF-8 sequence is 0x80 or
    // above, so no such byte can match these ASCII markup characters.
    for (char c : xml_safe(utf8)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string xmp_packet(std::string_view title, std::string_view producer, std::string_view language) {
    std::string x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n"
        "<dc:format>application/pdf</dc:format>\n";
    // An empty title, language or producer leaves out its element entirely rather than writing an
    // empty one.
    if (!title.empty())
        x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_text(title) +
             "</rdf:li></rdf:Alt></dc:title>\n";
    if (!language.empty())
        x += "<dc:language><rdf:Bag><rdf:li>" + xml_text(language) + "</rdf:li></rdf:Bag></dc:language>\n";
    if (!producer.empty()) x += "<pdf:Producer>" + xml_text(producer) + "</pdf:Producer>\n";
    // The PDF/UA identification is written whatever fields were given.
    x +=
        "<pdfuaid:part>1</pdfuaid:part>\n"
        "</rdf:Description>\n"
        "</rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    return x;
}

}  // namespace tessivor_render_pdf
