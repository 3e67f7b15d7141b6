// Vessels whose lengths and widths are known, as a super-resolution map shows them.
#pragma once

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

namespace qef::phantom {

// Points along `curve` for a parameter from 0 to 1.
std::vector<cv::Point2d> CentreLine(const std::function<cv::Point2d(double)>& curve);

double Tortuosity(const std::vector<cv::Point2d>& centreLine);

// Adds a vessel with a Gaussian cross-section, of that width at half its peak grey.
void DrawVessel(cv::Mat1b& map, const std::vector<cv::Point2d>& centreLine, double width,
                double peak = 220);

// Five winding vessels from left to right, of widths 5 to 13, on 640 x 480 pixels.
struct WindingVessels {
  cv::Mat1b map;
  std::vector<std::vector<cv::Point2d>> centreLines;
};

WindingVessels MakeWindingVessels();

}  // namespace qef::phantom
