// Edges and ridges from derivatives at a third of the frame's resolution.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

struct EdgeMaskBuffers {
  // These give the image that size and return it.
  cv::Mat1f Reduced(cv::Size frame);
  cv::Mat1f Ridges(cv::Size frame);

  cv::Mat1b blackRimmed;
  cv::Mat1b medianGreys;
  cv::Mat1f median;
  cv::Mat1f reduced;  // within a black rim of one pixel
  cv::Mat1f slopeX, slopeY, bendX, bendY, twist;
  cv::Mat1f measure;
  cv::Mat1f measureMedian;
  cv::Mat1f smallEdges;
  cv::Mat1f smallRidges;
  cv::Mat1f ridges;
  cv::Mat1f shrinking;
  cv::Mat1f growing;
};

// Into `median`: the 3 x 3 median inside the frame's rim, which counts as black and stays as it is.
void MedianInside(const cv::Mat1b& frame, EdgeMaskBuffers& buffers);

// Catmull-Rom resampling to the size of `dst`, with pixel centres aligned, replicated borders and
// no antialiasing. `widened` is a work buffer.
void ResizeCubic(const cv::Mat1f& src, cv::Mat1f& widened, cv::Mat1f dst);

// From `reduced`, `smallEdges` = median(2 |bend| - 3 |slope| + twist) and `smallRidges` = the
// larger bend.
void MeasureEdgesAndRidges(EdgeMaskBuffers& buffers);

// ridges * src, with its 3 x 3 mean inside the rim.
void BoxMeanOfProduct(const cv::Mat1f& ridges, const cv::Mat1b& src, cv::Mat1d mask);

}  // namespace qef
