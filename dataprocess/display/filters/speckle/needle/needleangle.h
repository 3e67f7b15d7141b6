#pragma once

#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "speckle/needle/gaincurve.h"
#include "speckle/needle/linegeometry.h"

namespace qef {

enum class NeedleSide { kLeft = -1, kUndecided = 0, kRight = 1 };

struct NeedleDetectorParams {
  int passes = 0;        // of the Gaussian or of the diffusion
  float sigma = 0;       // of the Gaussian, in pixels; 0 or less selects the diffusion
  int threshold = 0;     // on the line response
  float rowSpacing = 1;  // the physical length of a step from row to row
  float colSpacing = 1;
  NeedleSide direction = NeedleSide::kUndecided;
};

struct NeedleDetection {
  float angle;       // degrees; positive for a needle that enters on the right
  float score;       // the mean line response along it
  LineSegment line;  // from left to right, in the half-size image
};

// Finds a needle in one image whose rows run down in depth: a straight bright line that enters
// through the top third of a side. Call Preprocess once, then DetectNeedle.
class NeedleAngle {
 public:
  NeedleAngle(const NeedleDetectorParams& params, cv::Mat1b input);

  void Preprocess();
  std::optional<NeedleDetection> DetectNeedle();

  // The needle among the segments of the preprocessed image.
  std::optional<LineSegment> SelectLine(std::span<const LineSegment> segments) const;

 private:
  struct SegmentLimits;

  void EnhanceNeedle(cv::Mat1b image) const;
  cv::Mat1b Smoothed(cv::Mat1b image) const;
  void NeedleDir();

  std::vector<LineSegment> FilterSegments(std::span<const LineSegment> segments,
                                          const SegmentLimits& limits, bool edgeCheck) const;
  bool ComesFromEntrySide(const LineEquation& line) const;
  bool StartsAtEdge(const LineSegment& segment) const;
  bool EntersInTopThird(const LineEquation& line) const;

  NeedleDetectorParams m_params;
  GrayMap m_gray_map{};
  cv::Mat1b m_input_img;
  cv::Mat1b m_preprocess_img;
  cv::Mat1b m_response_img;
  cv::Mat1b m_binary_img;
};

}  // namespace qef
