/*
 * Declares the contrast filter so that a host can either run FrameProcess or drive the same steps
 * one by one. The steps share the planes below, so EnsureBuffer has to come first and the rest
 * follow in the order of declaration.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "tissue/edge/contraststeps.h"
#include "tissue/edge/edgefilter.h"
#include "tissue/edge/edgemask.h"

namespace qef {

// The public header says what each step does.
class CContrastEnhance final : public CEdgeEhanceFilterBase {
 public:
  using CEdgeEhanceFilterBase::CEdgeEhanceFilterBase;

  void LoadParameters() override { m_presets.Load(*this); }
  bool UpdateFilterLevel(int level) override;
  void FrameProcess(const std::uint8_t* src, std::uint8_t* dst, int height, int width,
                    int pitch) override;

  int Level() const { return m_level; }
  void* RawData(int index);

  void EnsureBuffer(cv::Size size);
  GreyLandmarks Sync1(const cv::Mat1b& src);
  void MaskProcess1(const cv::Mat1b& diffused, const cv::Mat1b& src, GreyLandmarks greys,
                    cv::Mat1f out) const;
  void EdgeMask(const cv::Mat1b& diffused, const cv::Mat1b& src, cv::Mat1f edge, cv::Mat1d mask);
  void Normalization(cv::Size size);
  EdgeLandmarks Sync2(cv::Size size);
  void Process2(cv::Size size, EdgeLandmarks edges, int offset);
  void Sync3(cv::Mat1b dst);

 private:
  // All four are replaced together and so have equal length, which may exceed the current frame's
  // pixel count.
  struct Planes {
    std::vector<std::uint8_t> diffused;
    std::vector<float> weighted;
    std::vector<float> edge;
    std::vector<double> mask;
  };

  BlockPresets m_presets;
  int m_level = 0;
  Planes m_planes;
  // The diffusion's input for each pass, a member so that frames of equal size reuse its memory.
  cv::Mat1b m_undiffused;
  EdgeMaskBuffers m_edgeBuffers;
};

}  // namespace qef
