#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <opencv2/core.hpp>

#include "qef/slx.h"
#include "slx/imaging/drawing.h"
#include "slx/imaging/slxvideogenerator.h"
#include "slx/maps/slximgprocess.h"

namespace qef::slx {

// Where the host wants a pair of limits. Only a call that has limits needs the pointers.
struct LimitOutputs {
  double* upper;
  double* lower;
};

// Keeps the host's records, and the maps, masks and video made from them. A call that lacks what
// an earlier one should have built does nothing.
class SLXMainProcess {
 public:
  explicit SLXMainProcess(const Tovrand* source) : m_source(source) {}

  void SetParam(const SLXParam& param);
  void SetBaseParams(const SLXImgBaseParams& base);
  void SetDrawParams(const SLXImgDrawParams& draw);

  bool CalImg(LimitOutputs limits, int map);
  void DrawImg(int map, Palette palette);
  bool CalMeasurImg(std::uint8_t* out, int map, LimitOutputs limits);
  // Without coordinates the mask lets everything through.
  void CalTraceMaskImg(int width, int height, std::span<const double> coordinates);

  // Returns the top speed of the video's range, or nothing if there are no planes to show yet.
  std::optional<double> PrepareVideo(const SLXVideoParams& params, const Tracks& tracks);
  void DrawVideo(int frame, Palette palette);
  void CalVideo(std::uint32_t* out, const SLXVideoParams& params, const Tracks& tracks,
                Palette palette);

 private:
  // What a new base or draw record makes stale. Maps and `roiMask` are of the rectangle's size and
  // not mirrored.
  struct Products {
    GreyMap density;
    GreyMap signedFlow;
    GreyMap velocity;
    cv::Mat1b roiMask;
    cv::Mat1b traceMask;
    cv::Mat1i displaySnapshot;  // the display before the last map was drawn
  };

  void ResetMaps() { m_made = {}; }
  bool HasRecords() const { return m_base && m_draw; }
  bool HasMasks() const { return !m_made.roiMask.empty() && !m_made.traceMask.empty(); }
  GreyMap* StoredMap(int map);

  cv::Size RectangleSize() const;
  MapRequest Request(const HostPlanes& planes) const;
  GreyMap ComputeMap(int map, const HostPlanes& planes);
  TrackGeometry GeometryOfTracks(cv::Rect region) const;

  cv::Mat1i DisplayAt(const char* name, std::uint32_t* pixels) const;
  cv::Mat Mirrored(const cv::Mat& image) const;
  Stencil CurrentStencil() const;
  void DrawVideoFrame(cv::Mat1i target, const cv::Mat1b& frame, const Stencil& stencil,
                      Palette palette) const;

  const Tovrand* m_source;
  SLXParam m_param = kDefaultParam;  // for `scale` and `videoExp`; the variant has its own copy
  std::optional<SLXImgBaseParams> m_base;
  std::optional<SLXImgDrawParams> m_draw;
  std::unique_ptr<SLXImgProcess> m_variant;

  Products m_made;
  cv::Mat1d m_directionMap;  // degrees; it outlives new records, as the video does
  std::optional<SLXVideoGenerator> m_video;
};

}  // namespace qef::slx
