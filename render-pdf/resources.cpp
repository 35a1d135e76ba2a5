#include "render-pdf/resources.hpp"

#include "render-pdf/syntax.hpp"

namespace tessivor_render_pdf {

std::string Resources::add_font(uint32_t object) {
    std::string name = "/F" + std::to_string(font_count_++);
    fonts_ += name + ' ' + ref(object);
    return name;
}

std::string Resources::add_xobject(uint32_t object) {
    std::string name = "/X" + std::to_string(xobject_count_++);
    xobjects_ += name + ' ' + ref(object);
    return name;
}

const std::string& Resources::opacity(std::optional<float> fill, std::optional<float> stroke) {
    const auto [it, added] = opacities_.try_emplace({fill.value_or(-1.0f), stroke.value_or(-1.0f)});
    if (added) {
        std::string body = "<</Type/ExtGState";
        if (fill) {
            body += "/ca ";
            append_number(body, *fill);
        }
        if (stroke) {
            body += "/CA ";
            append_number(body, *stroke);
        }
        body += ">>";
        it->second = "/G" + std::to_string(opacities_.size() - 1);
        states_ += it->second + ' ' + ref(file_.add(std::move(body)));
    }
    return it->second;
}

void Resources::finish() {
    std::string body = "<</ProcSet[/PDF/Text/ImageB/ImageC]";
    if (!fonts_.empty()) body += "/Font<<" + fonts_ + ">>";
    if (!xobjects_.empty()) body += "/XObject<<" + xobjects_ + ">>";
    if (!states_.empty()) body += "/ExtGState<<" + states_ + ">>";
    body += ">>";
    file_.set(id_, std::move(body));
}

}  // namespace tessivor_render_pdf
