// Filled contours as an RGBA raster: the grid sampled bilinearly at an
// upsampled resolution, each pixel coloured by the band its value falls in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace tessivor_analysis {

struct BandImage {
    std::vector<uint8_t> pixels;  // width * height * 4, RGBA, top row first
    size_t width = 0;
    size_t height = 0;
};

// The top row samples grid row h - 1. band_lut holds 4 bytes per band (band k
// lies between edges[k] and edges[k + 1]); pixels with no finite sample or
// outside the edges stay transparent. A band_lut too short for a band in use
// is an internal error.
tessivor_core::Result<BandImage> contourf_image(std::span<const double> values, size_t w, size_t h,
                                                std::span<const double> edges, std::span<const uint8_t> band_lut,
                                                size_t upsample);

}  // namespace tessivor_analysis
