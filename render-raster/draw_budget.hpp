// The memory that the dense draws of one render may hold at once, shared by
// all its bands. A draw takes its share of the budget before it allocates the
// rasteriser's cells and edges, and gives it back when it has freed them; a
// draw that finds too little left waits for the others. The peak memory of a
// render then stays the same whatever the number of workers drawing it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tessivor_render_raster {

class DrawBudget {
public:
    explicit DrawBudget(size_t bytes) : total_(bytes), free_(bytes) {}
    DrawBudget(const DrawBudget&) = delete;
    DrawBudget& operator=(const DrawBudget&) = delete;

    // Takes `bytes`, waiting until they are free; returns what was taken. The
    // budget grows to 1.5 times the largest share ever asked, so that any
    // draw can run, and the peak stays within half such a draw of what a
    // single worker needs. A draw that holds a share never waits for
    // anything else, so every wait ends.
    size_t take(size_t bytes);
    void give(size_t bytes);

private:
    std::mutex lock_;
    std::condition_variable freed_;
    size_t total_;
    size_t free_;
};

// A share of a budget (none when there is no budget), given back at the end of its scope.
class BudgetShare {
public:
    BudgetShare(DrawBudget* budget, size_t bytes) : budget_(budget), bytes_(budget ? budget->take(bytes) : 0) {}
    ~BudgetShare() {
        if (budget_) budget_->give(bytes_);
    }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    DrawBudget* budget_;
    size_t bytes_;
};

}  // namespace tessivor_render_raster
