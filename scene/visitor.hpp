// The one walk over the scene tree: depth first in drawing order, with a
// stack of its own instead of recursion, since groups nest without bound.
//
// A visitor V provides
//   bool enter(const Group&)  before a group's children; false skips them
//   void leave(const Group&)  after them (only for groups entered)
//   void node(const Node&)    for every node that is not a group
// and visit_leaf hands such a node on by its own kind.
#pragma once

#include <span>
#include <type_traits>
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

// For a chain of `if constexpr` over the kinds, ending in
// `else static_assert(unhandled_kind<N>)`: a kind the chain does not name
// fails to compile.
template <class>
inline constexpr bool unhandled_kind = false;

// Calls f(n) with n the node's own kind (PathNode, TextNode, ImageNode or
// MarkersNode); the node is not a group. f needs an overload for every kind,
// so that a new kind of node fails to compile wherever nodes are drawn
// rather than being passed over.
template <class F>
void visit_leaf(const Node& node, F&& f) {
    std::visit(
        [&](const auto& n) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(n)>, Group>) f(n);
        },
        node.kind);
}

}  // namespace tessivor_core
