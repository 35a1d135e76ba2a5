/*
 * Hands out resource names shared by the whole document and writes a resource dictionary for each
 * content stream. Fonts, images and forms get names from counters through add, and graphics states
 * are made once for each opacity pair. Each entry keeps its kind, its object and its registration
 * order, which dictionary uses to write any subset of the names and finish uses for the page.
 */
#include "render-pdf/resources.hpp"

#include <algorithm>
#include <vector>

#include "base/error.hpp"
#include "render-pdf/syntax.hpp"

namespace tessivor_render_pdf {

// order is the number of entries before this one, so it follows registration order. emplace leaves
// an existing name untouched, and the counters keep names unique.
std::string Resources::add(Kind kind, std::string name, uint32_t object) {
    entries_.emplace(name, Entry{kind, entries_.size(), object});
    return name;
}

std::string Resources::add_font(uint32_t object) {
    return add(Kind::Font, "/F" + std::to_string(font_count_++), object);
}

std::string Resources::add_xobject(uint32_t object) {
    return add(Kind::XObject, "/X" + std::to_string(xobject_count_++), object);
}

const std::string& Resources::opacity(std::optional<float> fill, std::optional<float> stroke) {
    // -1 marks an absent opacity in the key, so (0.5, absent) and (0.5, 1) get separate states.
    // The returned reference stays valid because std::map nodes don't move.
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
        // The number is the map's size less the new entry, so the first state made is /G0.
        it->second = add(Kind::ExtGState, "/G" + std::to_string(opacities_.size() - 1), file_.add(std::move(body)));
    }
    return it->second;
}

std::string Resources::dictionary(const ResourceNames& used) const {
    std::vector<std::pair<const std::string*, const Entry*>> named;
    named.reserve(used.size());
    for (const std::string& name : used) {
        const auto it = entries_.find(name);
        if (it == entries_.end()) tessivor_core::internal_error("PDF resource used but never made: " + name);
        named.emplace_back(&it->first, &it->second);
    }
    // ResourceNames is a std::set, which sorts "/F10" before "/F2". Sorting by order writes the
    // names in the order they were registered instead.
    std::sort(named.begin(), named.end(),
              [](const auto& x, const auto& y) { return x.second->order < y.second->order; });
    std::string body = "<<";
    // The kinds come in a fixed order, each as a sub-dictionary of names and object references. A
    // kind with no used names is left out, so an empty set gives "<<>>".
    for (const auto& [kind, key] : {std::pair{Kind::Font, "/Font"}, std::pair{Kind::XObject, "/XObject"},
                                    std::pair{Kind::ExtGState, "/ExtGState"}}) {
        std::string group;
        for (const auto& [name, entry] : named)
            if (entry->kind == kind) group += *name + ' ' + ref(entry->object);
        if (!group.empty()) body += std::string(key) + "<<" + group + ">>";
    }
    body += ">>";
    return body;
}

void Resources::finish(const ResourceNames& page_used) {
    std::string body = dictionary(page_used);
    // Index 2 is just after the opening "<<", so the ProcSet array becomes the first entry.
    body.insert(2, "/ProcSet[/PDF/Text/ImageB/ImageC]");
    file_.set(id_, std::move(body));
}

}  // namespace tessivor_render_pdf
