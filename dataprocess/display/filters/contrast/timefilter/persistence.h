// Per-pixel combinations of two frames of one size. `out` may be either of them.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace qef {

// `weight` is the current frame's share in 64ths. Above 64 the result wraps.
void BlendFixedWeight(const cv::Mat1b& previous, const cv::Mat1b& current, int weight,
                      cv::Mat1b out);

// The same with the weight from a table of 64 x 64, whose rows go by the previous grey.
void BlendTableWeight(const cv::Mat1b& previous, const cv::Mat1b& current,
                      const std::uint8_t* weights, cv::Mat1b out);

// The grey from a table of 256 x 256, whose rows go by the current grey.
void LookUpPairs(const cv::Mat1b& previous, const cv::Mat1b& current, const std::uint8_t* table,
                 cv::Mat1b out);

// Whether `count` consecutive rows have no grey above `threshold`.
bool HasBlackRows(const cv::Mat1b& image, int count, std::uint8_t threshold);

}  // namespace qef
