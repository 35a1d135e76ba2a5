// The one walk over the scene tree: depth first in drawing order, with a
// stack of its own instead of recursion, since groups nest without bound.
//
// A visitor V provides
//   bool enter(const Group&)  before a group's children; false skips them
//   void leave(const Group&)  after them (only for groups entered)
//   void node(const Node&)    for every node that is not a group
#pragma once

#include <span>
#include <variant>
#include <vector>

#include "scene/scene.hpp"

namespace tessivor_core {

template <class V>
void walk(std::span<const Node> nodes, V& v) {
    struct Level {
        const Group* group;  // none for the top level
        const Node* next;
        const Node* end;
    };
    Level top{nullptr, nodes.data(), nodes.data() + nodes.size()};
    std::vector<Level> open;  // entered groups, innermost last: no allocation until the first
    for (;;) {
        Level& level = open.empty() ? top : open.back();
        if (level.next == level.end) {
            if (!level.group) return;
            const Group& done = *level.group;
            open.pop_back();
            v.leave(done);
            continue;
        }
        const Node& node = *level.next++;
        if (const auto* g = std::get_if<Group>(&node.kind)) {
            if (v.enter(*g)) open.push_back({g, g->children.data(), g->children.data() + g->children.size()});
        } else {
            v.node(node);
        }
    }
}

}  // namespace tessivor_core
