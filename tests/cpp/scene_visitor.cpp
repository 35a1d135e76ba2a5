// The scene walk every renderer uses: order of the callbacks, pruning, and
// depth without recursion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/scene.hpp"
#include "scene/visitor.hpp"

using namespace tessivor_core;

namespace {

// Groups are named by their translation e, leaves by the x of their first point.
Node leaf(double id) { return Node{PathNode{{MoveTo{{id, 0}}}, std::nullopt, std::nullopt}}; }
// The id goes into the translation `e` only; `Log` reads it back truncated to int, so ids must be
// whole numbers.
Node group(double id, std::vector<Node> children) {
    Group g;
    g.transform.e = id;
    g.children = std::move(children);
    return Node{std::move(g)};
}

// Records every callback; refuses to enter the group named `pruned`.
struct Log {
    // The default of -1 matches no id used in these tests, so a default-built Log refuses nothing.
    double pruned = -1;
    std::vector<std::string> events;
    bool enter(const Group& g) {
        events.push_back("enter " + std::to_string(int(g.transform.e)));
        // Returning false is the pruning signal: as the second test shows, walk then neither
        // visits the group's children nor calls leave for it.
        return g.transform.e != pruned;
    }
    void leave(const Group& g) { events.push_back("leave " + std::to_string(int(g.transform.e))); }
    void node(const Node& n) {
        const auto& p = std::get<PathNode>(n.kind);
        // Assumes every leaf is a PathNode whose first element is a MoveTo, as `leaf` builds it;
        // anything else makes std::get throw.
        events.push_back("node " + std::to_string(int(std::get<MoveTo>(p.path[0]).p.x)));
    }
};

NodeList nested() {
    NodeList nodes;
    nodes.push_back(leaf(1));
    // Group 30 has no children, so the walk must still pair its enter with a leave.
    nodes.push_back(group(10, {leaf(2), group(20, {leaf(3)}), group(30, {}), leaf(4)}));
    nodes.push_back(leaf(5));
    return nodes;
}

}  // namespace

// Leaves and groups come in vector order, and each group's children fall between its enter and its
// leave.
TEST(SceneWalk, DepthFirstInDrawingOrderWithEnterAndLeave) {
    Log log;
    walk(nested(), log);
    EXPECT_EQ(log.events, (std::vector<std::string>{"node 1", "enter 10", "node 2", "enter 20", "node 3", "leave 20",
                                                    "enter 30", "leave 30", "node 4", "leave 10", "node 5"}));
}

TEST(SceneWalk, RefusedGroupIsNeitherWalkedNorLeft) {
    Log inner{20, {}};
    walk(nested(), inner);
    EXPECT_EQ(inner.events, (std::vector<std::string>{"node 1", "enter 10", "node 2", "enter 20", "enter 30",
                                                      "leave 30", "node 4", "leave 10", "node 5"}));
    // Refusing the outer group hides its whole subtree, nested groups 20 and 30 included.
    Log outer{10, {}};
    walk(nested(), outer);
    EXPECT_EQ(outer.events, (std::vector<std::string>{"node 1", "enter 10", "node 5"}));
}

TEST(SceneWalk, MillionLevelChainWithoutRecursion) {
    constexpr int depth = 1'000'000;
    auto b = std::make_unique<SceneBuilder>();
    // Opens a million nested groups with one path at the innermost level, then closes all of them.
    for (int i = 0; i < depth; ++i) b->begin_group(1, 0, 0, 1, 0, 0, std::nullopt, 1.0f, std::nullopt);
    b->add_path({{7, 0}}, std::nullopt, 1.0, std::nullopt, false, std::nullopt, "", "", "");
    for (int i = 0; i < depth; ++i) b->end_group();
    struct Depth {
        int open = 0, deepest = 0, leaves = 0, left = 0;
        bool enter(const Group&) {
            // `open` counts the groups entered and not yet left; `deepest` records the highest
            // value it reaches.
            deepest = std::max(deepest, ++open);
            return true;
        }
        void leave(const Group&) { --open, ++left; }
        // Adds one only when the path is met with all groups open, i.e. at the bottom of the
        // chain.
        void node(const Node&) { leaves += open == depth; }
    } d;
    walk(b->scene.nodes, d);  // a recursive walk would overflow the thread's stack
    EXPECT_EQ(d.deepest, depth);
    // Every group entered is also left, so `open` returns to zero.
    EXPECT_EQ(d.left, depth);
    EXPECT_EQ(d.leaves, 1);
    EXPECT_EQ(d.open, 0);
}
