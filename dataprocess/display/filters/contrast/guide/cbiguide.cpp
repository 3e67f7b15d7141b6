/*
 * Finds the outline of the bright region in channel 0 of an image, and scores how well a grey
 * image matches such a region. The edge call returns a threshold of the kind that the score call
 * takes. While the debug setting is on, the edge call starts a new dump file and the score call
 * appends to it.
 */
#include "contrast/guide/cbiguide.h"

#include "common/dumpfile.h"
#include "contrast/guide/otsu.h"
#include "contrast/morphology/morphology.h"
#include "kcl/resourcemgr.h"

namespace qef {
namespace {

constexpr char kDumpPath[] = "d:/dump_cbi_guide.bin";
constexpr std::uint8_t kEndOfRecord = 0xFF;

// Kept between calls, so OpenCV can reuse the buffers while the frame size stays the same.
struct ScoreImages {
  cv::Mat1b region;
  RegionTables tables;
  cv::Mat1b meanFree;
  cv::Mat1b product;
};

ScoreImages scoreImages;

bool Dumps() { return ResourceMgr::GetValue("DebugHelper", "dump_cbi_guide", false); }

std::uint8_t cbiGuideEdgeCore(const cv::Mat4b& rgba, const GuideEdgeParams& params, cv::Mat1b edge,
                              cv::Mat1b mask) {
  cv::Mat1b grey;
  cv::extractChannel(rgba, grey, 0);
  const std::uint8_t threshold = multiLevelOtsu(grey)[params.thresholdIndex - 1];
  const cv::Mat1b region = grey > threshold;
  // The copied header shares the pixels, so this clears them in `region` itself although that is
  // const. The mask copied from it below therefore lacks the small parts, but keeps its holes and
  // its unsmoothed border.
  areaOpenInPlace(region, params.minArea);

  const cv::Mat1b smoothed = MedianOfRegion(FillHoles(region), params.medianRadius);
  Outline(areaOpenUint8(smoothed, params.minArea), params.diskRadius).copyTo(edge);
  region.copyTo(mask);
  return threshold;
}

}  // namespace

std::uint8_t CbiGuideGetEdge(const cv::Mat4b& rgba, const GuideEdgeParams& params, cv::Mat1b edge,
                             cv::Mat1b mask) {
  if (Dumps()) {
    DumpFile(kDumpPath, DumpFile::Mode::kTruncate)
        .Write(rgba.cols, rgba.rows)
        .WriteImage(rgba)
        .Write(params.thresholdIndex, params.minArea, params.medianRadius, params.diskRadius);
  }
  return cbiGuideEdgeCore(rgba, params, edge, mask);
}

GuideScore CbiGuideGetScore(const cv::Mat4b& rgba, std::uint8_t threshold, int minArea,
                            const cv::Mat1b& grey) {
  const bool dumps = Dumps();
  if (dumps) DumpFile(kDumpPath, DumpFile::Mode::kAppend).WriteImage(rgba);

  auto& [region, tables, meanFree, product] = scoreImages;
  cv::extractChannel(rgba, region, 0);
  cv::compare(region, threshold, region, cv::CMP_GT);
  ClearBoxesOfSmallParts(region, minArea, tables);
  // Eight-bit differences stop at 0: with a mean of 40, a grey of 100 becomes 60 and a grey of 10
  // becomes 0.
  cv::subtract(grey, cv::mean(grey), meanFree);
  cv::subtract(region, cv::mean(region), region);
  const GuideScore score = CompareMeanFree(meanFree, region, product);

  if (dumps) {
    DumpFile(kDumpPath, DumpFile::Mode::kAppend)
        .Write(score.ncc, score.psnr, score.mse, kEndOfRecord);
  }
  return score;
}

void CbiGuideRelease() { scoreImages = {}; }

}  // namespace qef
