#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace qef::demo {

// Colours are in OpenCV's order: blue, green, red.
inline const cv::Scalar kWhite{235, 235, 235};
inline const cv::Scalar kOrange{40, 160, 255};
inline const cv::Scalar kBlue{255, 180, 90};
inline const cv::Scalar kGreen{120, 220, 110};

struct Panel {
  std::string label;
  cv::Mat image;  // 8 bits: grey, BGR or BGRA
};

struct Series {
  std::string label;
  std::vector<cv::Point2d> points;
  cv::Scalar colour = kWhite;
  bool joined = true;  // a line, or else dots
};

// A chart whose axes span the points.
cv::Mat3b Plot(const std::vector<Series>& series, cv::Size size = {640, 360});

// The panels under their labels, `columns` to a row.
cv::Mat3b LayOut(const std::vector<Panel>& panels, int columns);

void WritePng(const std::filesystem::path& file, const cv::Mat3b& picture);

}  // namespace qef::demo
