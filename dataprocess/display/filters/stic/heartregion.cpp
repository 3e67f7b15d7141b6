/*
 * Finds a rectangle around the heart and measures how the grey level changes from slice to slice.
 * SticDetectRoi grows a dark region in the middle slice and scales its bounds to the wanted area;
 * SticSamplingPatterns turns that rectangle and the slice size into four lists of positions;
 * SticRoiSignal averages the slices over one list and removes the mean. Positions and the
 * rectangle count from 1 but Mat pixels from 0, so conversions add or subtract one.
 */
#include "stic/heartregion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "common/maskbounds.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr float kBloodGreySpan = 51.0f;
constexpr float kHeartAreaShare = 0.6f;
constexpr int kStarSteps = 16;
constexpr int kRaySteps = 32;
constexpr int kHeartColumnPitch = 5;
constexpr int kSliceColumnPitch = 10;

// The index of the pixel at a share of a side's length.
int PixelAt(double position) { return std::max(RoundTo<int>(position) - 1, 0); }

cv::Point DarkestCentralPixel(const cv::Mat1b& image) {
  // This start wins against equally dark pixels, since the search needs a strictly darker one. It
  // also stands when a tiny image leaves the ranges empty.
  cv::Point darkest(PixelAt(image.cols / 3.0), PixelAt(image.rows * 0.5));
  const cv::Range columns(PixelAt(image.cols * 0.25), PixelAt(image.cols * 0.75));
  const cv::Range rows(PixelAt(image.rows * 0.25), PixelAt(image.rows * 0.75));
  // Column by column, which decides between equally dark pixels.
  for (int x = columns.start; x < columns.end; ++x) {
    for (int y = rows.start; y < rows.end; ++y) {
      if (image(y, x) < image(darkest)) darkest = {x, y};
    }
  }
  return darkest;
}

// Gathers positions; one outside the slice becomes the nearest inside.
//
// Three of the four patterns form a position as x * height + y although slices are row-major, so
// they land elsewhere than their names say. The pulse shows in their means all the same, and the
// rates that hosts have recorded come from these very samples.
struct Sampler {
  cv::Size size;
  SampleList samples{};

  void Add(double position) {
    // Needs a slice of at least one pixel, or the bounds of the clamp would cross.
    samples.push_back(std::clamp(TruncateTo<int>(position), 1, size.area()));
  }

  void AddColumn(int x, int firstY, int lastY) {
    for (int y = firstY; y <= lastY; ++y) Add(static_cast<double>(x) * size.height + y);
  }
};

// The heart's rectangle in whole pixels, cut off at the bottom but not on the right.
cv::Rect WholePixels(cv::Size size, cv::Rect2f heart) {
  const cv::Point2f beyond = cv::Point2f(cv::Size2f(size)) - heart.br();
  const cv::Point first(TruncateTo<int>(heart.x), TruncateTo<int>(heart.y));
  // Rounds the right edge outwards: in a slice 640 wide, an edge at 400.8 leaves 239.2 beyond it,
  // and 640 - 239 = 401.
  const int xEnd = size.width - TruncateTo<int>(beyond.x);
  const int yEnd = size.height - TruncateTo<int>(std::max(beyond.y, 0.0f));
  return {first.x, first.y, xEnd - first.x, yEnd - first.y};
}

SampleList Star(cv::Size size, cv::Rect2f heart) {
  const cv::Rect box = WholePixels(size, heart);
  const cv::Point2f centre(cv::Point2d(box.width * 0.5 + box.x, box.height * 0.5 + box.y));
  const auto slope = static_cast<float>((heart.height * 0.5 + box.y) / (heart.width * 0.5 + box.x));
  const auto height = static_cast<float>(size.height);

  Sampler star{size};
  // The step is at least 1, or a box less than 16 high would loop for ever. A height of 200 gives
  // steps of 12 and 17 positions.
  for (int y = box.y; y < box.br().y; y += std::max(box.height / kStarSteps, 1)) {
    star.Add(std::round(static_cast<float>(y) + height * centre.x));
  }
  for (int x = box.x; x < box.br().x; x += std::max(box.width / kStarSteps, 1)) {
    const float column = static_cast<float>(x) * height;
    const float rise = (static_cast<float>(x) - centre.x) * slope;
    for (const float arm : {0.0f, rise, -rise}) star.Add(std::round(column + arm + centre.y));
  }
  return star.samples;
}

SampleList HeartColumns(cv::Size size, cv::Rect2f heart) {
  const cv::Rect box = WholePixels(size, heart);
  Sampler columns{size};
  for (int x = box.x; x <= box.br().x; x += kHeartColumnPitch) {
    columns.AddColumn(x, box.y, box.br().y);
  }
  return columns.samples;
}

SampleList Rays(cv::Size size) {
  const double diagonal = std::sin(0.78539815);
  const double width = size.width;
  const double height = size.height;
  const cv::Point2d centre(width * 0.5, height * 0.5);
  // Steps are whole pixels: a 640 x 480 slice moves by 10 and 7 along the axes and by 7 and 5 on
  // the slants. Below a width of 64 the step across is 0, while the one down is at least 1.
  const cv::Point2d straightStep(std::floor(centre.x / kRaySteps),
                                 std::max(std::floor(centre.y / kRaySteps), 1.0));
  const cv::Point2d diagonalStep(std::floor(centre.x / kRaySteps * diagonal),
                                 std::max(std::floor(diagonal * centre.y / kRaySteps), 1.0));

  Sampler rays{size};
  for (int step = 0; step < kRaySteps; ++step) {
    const cv::Point2d straight = straightStep * step;
    const cv::Point2d slant = diagonalStep * step;
    // At step 0 all eight offsets are zero, so the centre is sampled eight times.
    for (const cv::Point2d offset : {-slant,
                                     {0, -straight.y},
                                     {slant.x, -slant.y},
                                     {straight.x, 0},
                                     slant,
                                     {0, straight.y},
                                     {-slant.x, slant.y},
                                     {-straight.x, 0}}) {
      rays.Add(std::clamp(centre.y + offset.y, 0.0, height) * width +
               std::clamp(centre.x + offset.x, 0.0, width));
    }
  }
  return rays.samples;
}

SampleList SliceColumns(cv::Size size) {
  const int margin = size.width / 4;
  Sampler columns{size};
  for (int x = margin; x <= size.width - margin; x += kSliceColumnPitch) {
    // Here x and y both count from 1, which gives (x - 1) * height + y. A width of 640 takes 33
    // columns, from 160 to 480.
    columns.AddColumn(x - 1, 1, size.height);
  }
  return columns.samples;
}

float MeanGrey(const std::uint8_t* slice, const SampleList& samples) {
  if (samples.empty()) return 0;
  std::int64_t sum = 0;
  for (const int position : samples) sum += slice[position - 1];
  return static_cast<float>(sum) / static_cast<float>(samples.size());
}

}  // namespace

cv::Mat1b SticRegionGrow(const cv::Mat1b& image, cv::Point seed, float threshold) {
  constexpr int kFirstSpreading = 3;
  // Spreading pixels have x from 3 to `cols` - 2, and y likewise, so their neighbours are all
  // inside the image. This is what keeps the reads below in bounds.
  const cv::Rect spreading(kFirstSpreading, kFirstSpreading, image.cols - 1 - kFirstSpreading,
                           image.rows - 1 - kFirstSpreading);
  // Fixed by the seed, not by the neighbour, so a slow gradient cannot carry the region ever
  // brighter.
  const float brightest = static_cast<float>(image(seed)) + threshold;

  cv::Mat1b mask = cv::Mat1b::zeros(image.size());
  mask(seed) = 255;
  for (std::vector front{seed}; !front.empty();) {
    const cv::Point pixel = front.back();
    front.pop_back();
    if (!spreading.contains(pixel)) continue;
    for (int y = pixel.y - 1; y <= pixel.y + 1; ++y) {
      for (int x = pixel.x - 1; x <= pixel.x + 1; ++x) {
        if (mask(y, x) != 0 || image(y, x) > brightest) continue;
        // Marked when queued, so a pixel enters the front at most once and the loop ends.
        mask(y, x) = 255;
        front.emplace_back(x, y);
      }
    }
  }
  return mask;
}

cv::Rect2f SticDetectRoi(const Sweep& sweep) {
  const cv::Mat1b middle = sweep.Slice(PixelAt(sweep.Count() * 0.5));
  const cv::Rect blood =
      MaskBounds(SticRegionGrow(middle, DarkestCentralPixel(middle), kBloodGreySpan));
  const cv::Size extent(blood.width - 1, blood.height - 1);  // between the outermost pixel centres

  const float wantedArea = static_cast<float>(sweep.size.area()) * kHeartAreaShare;
  const auto area = static_cast<float>(extent.area());
  const float growth = wantedArea > area && area > 0 ? std::sqrt(wantedArea / area) : 1.0f;
  const cv::Size2f limit = sweep.size;
  const float height = std::min(static_cast<float>(extent.height) * growth, limit.height);
  // In a 640 x 480 slice the wanted area is 184320. A region 100 wide and 200 high would grow to
  // 607 high, is held at 480, and gets a width of 384 to make up the area. A region without height
  // gets the full width.
  const float width = height > 0 ? std::min(wantedArea / height, limit.width) : limit.width;

  const cv::Point2d corner(blood.x + 1 + (extent.width - double{width}) * 0.5,
                           blood.y + 1 + (extent.height - double{height}) * 0.5);
  // Moves the corner inside but leaves the size, so the rectangle may reach past the right or
  // bottom edge; WholePixels cuts off the bottom.
  return {static_cast<float>(std::max(corner.x, 1.0)), static_cast<float>(std::max(corner.y, 1.0)),
          width, height};
}

std::array<SampleList, kPatternCount> SticSamplingPatterns(cv::Size size, cv::Rect2f heart) {
  return {Star(size, heart), HeartColumns(size, heart), Rays(size), SliceColumns(size)};
}

Signal SticRoiSignal(const Sweep& sweep, const SampleList& samples) {
  Signal signal(sweep.slices.size());
  std::ranges::transform(sweep.slices, signal.begin(),
                         [&](const std::uint8_t* slice) { return MeanGrey(slice, samples); });
  const float mean =
      std::accumulate(signal.begin(), signal.end(), 0.0f) / static_cast<float>(signal.size());
  // Takes out the constant level, which would otherwise swamp the lowest bins of the spectrum.
  for (float& grey : signal) grey -= mean;
  return signal;
}

}  // namespace qef
