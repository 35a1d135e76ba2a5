// The document's XMP metadata packet: the facts of its Info dictionary in
// the Dublin Core, PDF and PDF/UA schemas.
#pragma once

#include <string>
#include <string_view>

namespace tessivor_render_pdf {

// A packet naming the document's title, producer and language (any of them
// may be empty, and is then left out) and identifying the file as PDF/UA-1.
std::string xmp_packet(std::string_view title, std::string_view producer, std::string_view language);

// UTF-8 text with what XML cannot hold (control characters, broken UTF-8,
// U+FFFE, U+FFFF) as U+FFFD: a text that the packet and the Info dictionary
// can both say alike.
std::string xml_safe(std::string_view utf8);

// xml_safe text as XML character data, markup characters escaped.
std::string xml_text(std::string_view utf8);

}  // namespace tessivor_render_pdf
