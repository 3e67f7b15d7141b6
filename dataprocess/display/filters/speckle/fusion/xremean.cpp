/*
 * Sets up the fusion filter: checks the settings, builds weights and buffers, and only then
 * replaces the state in use. Init works on local values until BuildImages has returned, so an
 * exception up to that point leaves both the filter and the host's records as they were. A failed
 * build returns false and releases the old buffers as well. A successful one keeps the motion
 * history if frame size and count are the same.
 */
#include "speckle/fusion/xremean.h"

#include <algorithm>
#include <utility>

#include "kcl/log.h"
#include "kcl/resourcemgr.h"
#include "speckle/fusion/motiondump.h"

namespace qef {
namespace {

bool HasValidWindow(const FusionSettings& settings) {
  return settings.windowLow >= 0 && settings.windowLow < settings.windowHigh &&
         settings.windowHigh <= 255;
}

}  // namespace

bool XreMean::Init(const FusionParams& params, FusionFrameRecord* records,
                   const FusionSettings& settings, const ScanLineInputs& lines,
                   const float* levels) {
  if (!HasValidWindow(settings)) return false;
  const FusionLayout layout = FusionLayout::Of(params);
  CheckSetUpValues(params, {records, records + layout.frameCount}, settings);

  // Whatever can be refused works on a copy of the records. The steer map takes the flags as the
  // host passed them, so that it holds the needle frames too.
  std::vector<FusionFrameRecord> marked(records, records + layout.frameCount);
  std::vector<int> steerMap = SteerMapOf(marked);
  const auto brightness = BrightnessTables(marked, settings, levels);
  MarkNeedleFramesAtInit(params, marked);
  std::optional<Images> images = BuildImages(params, settings, marked, lines);

  // The records go back to the host even if the build returned nothing.
  std::copy(marked.begin(), marked.end(), records);
  if (params.givenNeedleMode && layout.frameCount == QEF_FUSION_MAX_FRAMES)
    m_needle.StartFromDefaults(params);
  if (!images || layout.frameSize != m_layout.frameSize ||
      layout.frameCount != m_layout.frameCount) {
    // Has to come before the new images are moved in, since it empties m_images. It also drops
    // motion references that belong to another layout.
    ReleaseBuffers();
  }
  if (!images) return false;

  m_layout = layout;
  m_settings = settings;
  m_mode = FusionModeOf(settings);
  m_steerMap = std::move(steerMap);
  m_brightness = brightness;
  m_images = std::move(*images);
  // The slots are assigned first because the motion memory needs their new count. The dump comes
  // last, as it reads the members set here.
  m_slots.Assign(params, marked);
  m_motion.AdoptSlotCount(m_slots.count);
  m_initialised = true;
  if (MotionDumpIsOn()) StartMotionDump(m_slots, m_settings, m_images.weights.maps);
  return true;
}

// Logs why, if it returns nothing.
std::optional<XreMean::Images> XreMean::BuildImages(const FusionParams& params,
                                                    const FusionSettings& settings,
                                                    std::span<FusionFrameRecord> records,
                                                    const ScanLineInputs& lines) try {
  const bool flatDepthProfile =
      ResourceMgr::GetValue("Product-GeneralSpecification", "KFusionMax", 0) != 0;
  std::optional<FusionWeights> weights =
      BuildWeightMaps(params, settings, records, lines, flatDepthProfile);
  if (!weights) {
    LogError(kFusionLogCategory, "KFU ERR 009");
    return std::nullopt;
  }

  const cv::Size size(params.width, params.height);
  Images images;
  images.weights = std::move(*weights);
  // A zero sum matches the zeroed held frames below, so sumIsMean is true from the start.
  images.runningSum = cv::Mat1f::zeros(size);
  images.held.resize(records.size());
  for (SubFrame& held : images.held) held.pixels = cv::Mat1b::zeros(size);
  images.conversion.create(size);
  images.needleBuffer.create(size);
  return images;
} catch (const cv::Exception& error) {
  // Only OpenCV's out-of-memory error becomes a failed set-up. Other OpenCV errors go on to the
  // caller, and so does a std::bad_alloc from the vectors, which is not a cv::Exception.
  if (error.code != cv::Error::StsNoMem) throw;
  LogError(kFusionLogCategory, "KFU ERR 002");
  return std::nullopt;
}

void XreMean::ReleaseBuffers() {
  m_images = Images();
  m_motion.Restart();
  m_initialised = false;
}

}  // namespace qef
