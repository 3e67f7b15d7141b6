/*
 * Draws a synthetic flow tree as colour maps and as video frames, and checks the speeds against
 * the phantom's vessels. Both parts share one set of planes. Each scanner gets its settings and
 * then Send before a picture is asked of it, and the packed colours that come back are viewed as
 * BGRA panels.
 */
#include <string>

#include <opencv2/imgproc.hpp>

#include "examples/demo/scene.h"
#include "phantoms/slxscanner.h"
#include "qef_filters.h"

namespace qef::demo {
namespace {

const cv::Size kPlane(1000, 800);
const cv::Size kDisplay(400, 320);

// Clamping every channel here lets the maps below pass levels under 0 and over 255.
std::uint32_t Colour(double red, double green, double blue) {
  const auto byte = [](double level) -> std::uint32_t { return cv::saturate_cast<uchar>(level); };
  return 0xFF000000 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

std::uint32_t ColourOf(int map, int entry) {
  // The channels fill one after another: entry 100 asks for 300, 45 and -210 and becomes 255, 45
  // and 0.
  if (map == QEF_SLX_MAP_DENSITY) return Colour(3 * entry, 3 * entry - 255, 3 * entry - 510);
  if (map == QEF_SLX_MAP_VELOCITY)
    return Colour(2 * entry - 255, 1.5 * entry, 4 * entry * (entry < 128));
  if (map == QEF_SLX_MAP_SIGNED) {
    // Black in the middle, red above and blue below; green joins in beyond 50 entries from the
    // middle.
    return Colour(3 * (entry - 128), 2 * std::abs(entry - 127.5) - 100, 3 * (127 - entry));
  }
  const auto hue = [&](int peak) { return 128 + 127 * std::cos((entry - peak) * CV_PI / 180); };
  return entry == 0 ? Colour(0, 0, 0) : Colour(hue(0), hue(120), hue(240));
}

void LoadColours(host::SlxScanner& scanner, int map) {
  for (int entry = 0; entry < std::ssize(scanner.table); ++entry) {
    scanner.table[entry] = ColourOf(map, entry);
  }
}

cv::Mat AsBgra(const cv::Mat1i& display) {
  // In a little-endian int 0xAARRGGBB the bytes lie as blue, green, red, alpha. The clone is
  // needed because the new header does not own the pixels, and `display` may be a temporary.
  return cv::Mat(display.size(), CV_8UC4, display.data).clone();
}

void ShowMaps(Report& report, const host::SlxPlanes& planes) {
  const char* const kMaps[] = {"density", "signed", "velocity", "direction"};
  const char* const kSettings[] = {"variant 0", "variant 1, vesselness", "variant 1, speckle"};
  std::vector<Panel> panels;
  for (int setting = 0; setting < 3; ++setting) {
    host::SlxScanner scanner(planes, kDisplay);
    // Settings 0, 1 and 2 give variants 0, 1, 1 and modes 0, 0, 1.
    scanner.base.variant = setting > 0;
    scanner.base.mode = setting > 1;
    scanner.Send();
    const std::string name = kSettings[setting];
    // Read before LoadColours fills the table, as packed colours would not keep the ratio of the
    // speeds.
    const cv::Mat1i speeds = scanner.Picture(QEF_SLX_MAP_VELOCITY);
    report.Near(
        name + ": speed of the vein over the artery's",
        1.0 * speeds(phantom::Vein().Middle(kDisplay)) / speeds(phantom::Artery().Middle(kDisplay)),
        phantom::Vein().speed / phantom::Artery().speed, 0.1);
    for (int map = 0; map < 4; ++map) {
      LoadColours(scanner, map);
      panels.push_back({name + ": " + kMaps[map], AsBgra(scanner.Picture(map, 1))});
    }
  }
  report.Picture("slx-maps", panels, 4);
}

void ShowVideo(Report& report, const host::SlxPlanes& planes) {
  host::SlxScanner scanner(planes, kDisplay);
  scanner.Send();
  scanner.Picture(QEF_SLX_MAP_SIGNED);
  LoadColours(scanner, QEF_SLX_MAP_SIGNED);
  std::vector<Panel> panels;
  for (const double mode : {1.0, 2.0}) {
    scanner.PrepareVideo({3, mode, 3}, phantom::MakeFlowTracks(kPlane, 60));
    for (const int frame : {20, 26, 32, 38}) {
      panels.push_back(
          {cv::format("mode %g, frame %d", mode, frame), AsBgra(scanner.VideoFrame(frame))});
    }
  }
  report.Near("top speed of the video", scanner.upper, phantom::Artery().speed, 1);
  report.Picture("slx-video", panels, 4);
}

void Slx(Report& report) {
  const host::SlxPlanes planes = host::FlowTreePlanes(kPlane);
  ShowMaps(report, planes);
  ShowVideo(report, planes);
}

const Scene kScene("slx", Slx);

}  // namespace
}  // namespace qef::demo
