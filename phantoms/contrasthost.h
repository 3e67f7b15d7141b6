// What a host keeps around the time filter and the curve fit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "phantoms/contrast.h"
#include "qef/contrast.h"

namespace qef::host {

inline void SetMotion(float* motion, const cv::Matx33f& matrix) {
  std::copy_n(matrix.val, 9, motion);
}

// An active record that leaves the greys alone and allows any usual motion.
inline GrayScaleMviParam PlainAccumulation(int frames) {
  GrayScaleMviParam mvi{};
  mvi.enable = 1;
  mvi.frameRate = 10;
  // Turns a number of frames into seconds, so the rate must be set first: 20 frames at 10 Hz give
  // 2 s.
  mvi.windowSeconds = static_cast<float>(frames) / mvi.frameRate;
  mvi.gain = 1;
  mvi.scaleTolerance = mvi.shearTolerance = 0.2f;
  mvi.shiftTolerance = 100;
  SetMotion(mvi.motion, cv::Matx33f::eye());
  return mvi;
}

// A time filter and its records, which begin disabled.
struct TimeFilter {
  static constexpr int kLookUpMode = 511;

  // The record holds a pointer into this object's `motion`, where ShiftAt reads the result. After
  // a TimeFilter has been moved, the pointer still refers to the old object, so call this again.
  void EnableEstimate(int levels, cv::Rect roi) {
    affine = {motion.val, 1, 0, {}, levels, {roi.x, roi.y, roi.width, roi.height}};
  }

  // The size comes from `current`, and `previous` must match it. Strides travel in bytes and in
  // the order previous, current, out, so an input may be part of a wider image. An `out` that
  // already has the right size and type keeps its buffer.
  bool Execute(const cv::Mat1b& previous, const cv::Mat1b& current, cv::Mat1b& out, int mode,
               int frameCount = 2) {
    out.create(current.size());
    const std::int32_t strides[] = {static_cast<int>(previous.step), static_cast<int>(current.step),
                                    static_cast<int>(out.step)};
    return qef_gray_scale_time_filter_execute(handle.get(), current.cols, current.rows, table.data,
                                              previous.data, current.data, out.data, strides,
                                              frameCount, &score, &affine, &mvi, &start, mode);
  }

  // The frame serves as both previous and current. The status is dropped; call Execute where
  // failure matters.
  cv::Mat1b Feed(const cv::Mat1b& frame) {
    cv::Mat1b out;
    Execute(frame, frame, out, kLookUpMode);
    return out;
  }

  // The address of the data pointer acts as a list of one frame. Unlike in Execute, no strides go
  // along, so pass a frame whose rows are contiguous.
  void SelectMax(const cv::Mat1b& frame, cv::Mat1b& out) {
    out.create(frame.size());
    qef_gray_scale_time_filter_selectmax(handle.get(), &frame.data, 1, out.data, frame.cols,
                                         frame.rows, &mvi, &start);
  }

  // How far the estimate moves a point.
  cv::Point2d ShiftAt(cv::Point2f point) const {
    // The matrix works on (row, column, 1), hence the swap on the way in and again on the way out.
    // With an identity matrix whose top right element is 3, the result is (0, 3): three pixels
    // down.
    const cv::Vec3f moved = motion * cv::Vec3f(point.y, point.x, 1);
    return {moved[1] - point.x, moved[0] - point.y};
  }

  std::unique_ptr<QEF_GrayScaleTimeFilter, void (*)(QEF_GrayScaleTimeFilter*)> handle{
      qef_gray_scale_time_filter_create(), qef_gray_scale_time_filter_release};
  cv::Mat1b table = cv::Mat1b::zeros(256, 256);
  double score = 0;
  // Starts as all zeros, not as the identity, so until an estimate is written ShiftAt returns the
  // point negated.
  cv::Matx33f motion;
  GrayScaleAffineParam affine{};
  GrayScaleMviParam mvi{};
  GrayScaleMviStartParam start{};
};

// The arguments and outputs of a curve fit.
struct CurveFit {
  int Run(const phantom::Bolus& curve, int model) {
    // Sizes the outputs to the curve and marks every element with -1, so samples that the fit
    // leaves alone can be told apart. `count`, `results` and `record` are not reset between runs.
    for (auto* output : {&times, &intensities, &fitted}) output->assign(curve.times.size(), -1);
    return QEF_NonLinearRegressionExecute(
        curve.times.data(), curve.intensities.data(), window, static_cast<int>(curve.times.size()),
        washInSeconds, medianWindow, trendWindow, slopeWindow, slopeDivisor, times.data(),
        intensities.data(), fitted.data(), &count, &results, &record, model);
  }

  int window = 3;
  double washInSeconds = 30;
  double medianWindow = 5;
  double trendWindow = 9;
  double slopeWindow = 9;
  double slopeDivisor = 10;

  std::vector<double> times;
  std::vector<double> intensities;
  std::vector<double> fitted;
  std::int32_t count = -1;
  TicFitResults results{};
  TicFitRecord record{};
};

}  // namespace qef::host
