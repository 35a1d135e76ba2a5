// Colour reduction of a GIF frame: the exact palette when the frame has at
// most 256 colours, NeuQuant otherwise.
#include <algorithm>
#include <array>

#include "codec/gif.hpp"
#include "codec/neuquant.hpp"

namespace tessivor_codec {

namespace {

constexpr size_t MAX_COLOURS = 256;
constexpr int SAMPLE_FACTOR = 10;

// A pixel as one number whose order is that of (r, g, b, a).
inline uint32_t key_of(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint32_t slot_of(uint32_t key, uint32_t bits) { return (key * 2654435761u) >> (32 - bits); }

// A set of at most MAX_COLOURS pixel keys, each with a value (open addressing).
class ColourSet {
public:
    // The value stored for key, or -1.
    int find(uint32_t key) const {
        for (uint32_t h = slot_of(key, BITS);; h = (h + 1) & (SIZE - 1)) {
            if (value_[h] < 0) return -1;
            if (key_[h] == key) return value_[h];
        }
    }
    // Inserts key unless present; false once the set would exceed MAX_COLOURS.
    bool insert(uint32_t key) {
        uint32_t h = slot_of(key, BITS);
        for (; value_[h] >= 0; h = (h + 1) & (SIZE - 1))
            if (key_[h] == key) return true;
        if (keys_.size() == MAX_COLOURS) return false;
        key_[h] = key;
        value_[h] = 0;
        keys_.push_back(key);
        return true;
    }
    void set(uint32_t key, int value) {
        uint32_t h = slot_of(key, BITS);
        while (key_[h] != key) h = (h + 1) & (SIZE - 1);
        value_[h] = int16_t(value);
    }
    std::vector<uint32_t>& keys() { return keys_; }

private:
    static constexpr uint32_t BITS = 10;
    static constexpr uint32_t SIZE = 1u << BITS;  // at most a quarter full
    std::array<uint32_t, SIZE> key_{};
    std::array<int16_t, SIZE> value_ = [] {
        std::array<int16_t, SIZE> v;
        v.fill(-1);
        return v;
    }();
    std::vector<uint32_t> keys_;
};

// Makes alpha all or nothing; every transparent pixel takes the colour of the
// first one. Returns that colour's key (with alpha 0), if any.
std::optional<uint32_t> binarize_alpha(std::vector<uint8_t>& px) {
    std::optional<uint32_t> clear;
    for (size_t i = 0; i < px.size(); i += 4) {
        uint8_t* p = px.data() + i;
        if (p[3] != 0) {
            p[3] = 255;
        } else if (!clear) {
            clear = key_of(p);
        } else {
            p[0] = uint8_t(*clear >> 24), p[1] = uint8_t(*clear >> 16), p[2] = uint8_t(*clear >> 8);
        }
    }
    return clear;
}

// The exact palette, or false when the frame has more than MAX_COLOURS colours.
bool exact_palette(const std::vector<uint8_t>& px, std::optional<uint32_t> clear, GifFrame& frame) {
    ColourSet set;
    uint32_t last = 0;
    bool have_last = false;
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint32_t key = key_of(px.data() + i);
        if (have_last && key == last) continue;
        if (!set.insert(key)) return false;
        last = key, have_last = true;
    }
    std::vector<uint32_t>& keys = set.keys();
    std::sort(keys.begin(), keys.end());
    frame.palette.reserve(keys.size() * 3);
    for (size_t i = 0; i < keys.size(); ++i) {
        set.set(keys[i], int(i));
        frame.palette.insert(frame.palette.end(),
                             {uint8_t(keys[i] >> 24), uint8_t(keys[i] >> 16), uint8_t(keys[i] >> 8)});
    }
    frame.indices.resize(px.size() / 4);
    int index = 0;
    have_last = false;
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint32_t key = key_of(px.data() + i);
        if (!have_last || key != last) index = set.find(key), last = key, have_last = true;
        frame.indices[i / 4] = uint8_t(index);
    }
    if (clear) frame.transparent = uint8_t(set.find(*clear));
    return true;
}

void neuquant_palette(const std::vector<uint8_t>& px, std::optional<uint32_t> clear, GifFrame& frame) {
    const NeuQuant net(px, SAMPLE_FACTOR);
    frame.palette = net.palette();
    // Pictures repeat their colours: remember recent searches.
    struct Entry {
        uint32_t key;
        int16_t index = -1;
    };
    constexpr uint32_t CACHE_BITS = 12;
    std::vector<Entry> cache(1u << CACHE_BITS);
    frame.indices.resize(px.size() / 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint8_t* p = px.data() + i;
        const uint32_t key = key_of(p);
        Entry& e = cache[slot_of(key, CACHE_BITS)];
        if (e.index < 0 || e.key != key) e = Entry{key, int16_t(net.index_of(p[0], p[1], p[2], p[3]))};
        frame.indices[i / 4] = uint8_t(e.index);
    }
    if (clear) frame.transparent = net.index_of(uint8_t(*clear >> 24), uint8_t(*clear >> 16), uint8_t(*clear >> 8), 0);
}

}  // namespace

GifFrame quantize_frame(std::vector<uint8_t> px, uint16_t width, uint16_t height, uint16_t delay_cs) {
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.delay_cs = delay_cs;
    const std::optional<uint32_t> clear = binarize_alpha(px);
    if (!exact_palette(px, clear, frame)) neuquant_palette(px, clear, frame);
    return frame;
}

}  // namespace tessivor_codec
