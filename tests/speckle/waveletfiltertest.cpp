#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "phantoms/bmode.h"
#include "phantoms/despeckle.h"
#include "phantoms/measures.h"
#include "speckle/wavelet/denoisefilter.h"
#include "speckle/wavelet/lifting.h"
#include "tests/speckle/slowwavelet.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::kWaveletPreset;
using host::kWaveletSection;
using host::WaveletDespeckled;
using testing::ElementsAre;
using testing::HasSubstr;

// Three levels of two iterations, with sharpening on the first two.
cv::Mat1b SlowFilter(const cv::Mat1b& src, bool diffusesFirst,
                     wavelet::Influence::Form coarseForm) {
  constexpr float kNoise[] = {32, 20, 1};
  constexpr float kGain[] = {0.25f + 0.5f, 0.4f, 0.09f};
  cv::Mat1b padded;
  cv::copyMakeBorder(src, padded, 0, -src.rows & 31, 0, -src.cols & 31, cv::BORDER_REPLICATE);
  cv::Mat1s plane;
  padded.convertTo(plane, CV_16S, 4);
  const cv::Mat1s detail = slow::Detail(plane, 12);
  const auto regionOf = [&](int level) {
    return plane(cv::Rect(0, 0, plane.cols >> level, plane.rows >> level));
  };

  for (int level = 0; level < 3; ++level) {
    wavelet::InfluenceTable table;
    wavelet::Tabulate(
        {level == 0 ? wavelet::Influence::Form::kClip : coarseForm, kNoise[level], 0.9f}, table);
    cv::Mat1s region = regionOf(level).clone();
    if (level < 2) {
      if (!diffusesFirst) region = slow::Sharpen(region, kGain[level], {1, false, 20, 255});
      region = slow::Diffuse(region, table, level == 0 ? 128 : 0);
      if (diffusesFirst) region = slow::Sharpen(region, kGain[level], {1, false, 20, 255});
      region = slow::Diffuse(region, table, level == 0 ? 12 : 0);
    }
    slow::Forward(region).copyTo(regionOf(level));
  }
  for (int level = 2; level >= 0; --level)
    wavelet::InverseTransform(regionOf(level), plane.clone());

  cv::Mat1b dst(src.size());
  for (int y = 0; y < dst.rows; ++y) {
    for (int x = 0; x < dst.cols; ++x) {
      dst(y, x) = std::clamp((plane(y, x) + detail(y, x)) >> 2, 0, 255);
    }
  }
  return dst;
}

TEST(WaveletFilter, BothPipelinesAreExactFrameAfterFrame) {
  host::Presets presets(kWaveletSection, {{"ZaoShengShuiPin1", "32,20,1,9,9"},
                                          {"WtDieDaiCiShu", "2,2,2"},
                                          {"BianYuanZqXiShu", "0.5,0.8,0.18"},
                                          {"EdgeEEFangshi", "DC"}});
  presets.Set("KSpeckleFilter", {{"DwtLevels", "3"}, {"EdgeEnhanceXiShu", "0,0.5,2"}});
  CKSpeckleDenoiseFilterImpl filter(presets);
  for (const bool plain : {true, false}) {
    presets.Set(kWaveletSection, {{"DoSmoothIn", plain ? "true" : "false"},
                                  {"QuZaoFangShi1", plain ? "GXYX" : "GXTX"}});
    filter.SetPreset(kWaveletPreset);
    filter.SetParameter("TDKSharpen", 1);
    for (const cv::Size size : {cv::Size(100, 50), {1, 1}, {33, 64}}) {
      const cv::Mat1b src = WithRowGaps(RandomFrame(size, 2, 60, 200), 3);
      const cv::Mat1b expected =
          SlowFilter(src.clone(), plain,
                     plain ? wavelet::Influence::Form::kGaussian : wavelet::Influence::Form::kClip);
      const cv::Mat1b block(size), side(size);
      EXPECT_TRUE(filter.FilterBlock({src, block}, side, 0, nullptr));
      EXPECT_TRUE(Matches(block, expected)) << size;
      EXPECT_TRUE(Matches(side, src));
      EXPECT_TRUE(filter.FilterFrame({src, src}));
      EXPECT_TRUE(Matches(src, expected)) << size;
    }
  }
}

TEST(WaveletFilter, SmoothsSpeckleAndKeepsTheMean) {
  const cv::Mat1b src = phantom::UniformSpeckle({256, 192}, 1);
  const cv::Mat1b dst = WaveletDespeckled(host::SmoothingPresets(), src);
  EXPECT_LT(phantom::StandardDeviation(dst), 0.7 * phantom::StandardDeviation(src));
  EXPECT_NEAR(phantom::Mean(dst), phantom::Mean(src), 2);
}

TEST(WaveletFilter, WholeFramesTakeTheEdgeBranchOnTheApproximation) {
  const host::Presets presets(kWaveletSection, {{"DwtLevels", "1"},
                                                {"SmoothGauss", "0.8"},
                                                {"EdgeWltK", "0.5"},
                                                {"EdgeWltGradK", "4"},
                                                {"InvDiffuEnhance", "0.5"},
                                                {"BianYuanZqXiShu", "0.3"},
                                                {"EDGE_K", "-0.7"},
                                                {"EDGE_SMOOTH", "0"}});
  const cv::Mat1b src = RandomFrame({64, 32}, 3);
  cv::Mat1s plane;
  src.convertTo(plane, CV_16S, 4);
  const cv::Mat1s noDetail = cv::Mat1s::zeros(src.size());
  const cv::Mat1s approximation = plane(cv::Rect(0, 0, 32, 16));
  wavelet::WaveletWorkPlanes work;
  work.Reserve(src.size());
  Presmooth(plane, {.SmoothGauss = 0.8f}, 0, noDetail, work);
  slow::Forward(plane).copyTo(plane);
  SuppressGradients(approximation, {0.5f, 4, true}, work);
  DiffuseInversely(approximation, {0.3f, 0.47f, 2}, work);
  wavelet::InverseTransform(plane, plane.clone());
  SuppressGradients(plane, {-0.7f, 10, false}, work);
  const cv::Mat1b expected(src.size());
  wavelet::ToGrey(plane, noDetail, expected);
  EXPECT_TRUE(Matches(WaveletDespeckled(presets, src), expected));
}

TEST(WaveletFilter, SuppressionOfNaNIsOff) {
  const host::Presets presets(kWaveletSection, {{"EDGE_K", "nan"}, {"EdgeWltK", "0,nan,0,0"}});
  const cv::Mat1b src = RandomFrame({40, 20}, 6);
  EXPECT_TRUE(Matches(WaveletDespeckled(presets, src), src));
}

TEST(WaveletFilter, StretchNeedsItsSettingAndHoldsItsLevelWhileTheSceneIsSteady) {
  host::Presets presets;
  presets.Set(kWaveletSection, "GrayCutOffValue", "20");
  const cv::Mat1b image = RandomFrame({300, 300}, 1, 40, 70);
  EXPECT_TRUE(Matches(WaveletDespeckled(presets, image), image));

  const host::ScopedSetting stretch("K2SFilter", "EnableGrayscaleStretch", "true");
  CKSpeckleDenoiseFilterImpl filter(presets);
  filter.SetPreset(kWaveletPreset);
  const auto stretched = [](const cv::Mat1b& src, int blackLevel) {
    cv::Mat1b dst = src.clone();
    wavelet::Stretch(dst, blackLevel, 20);
    return dst;
  };
  const auto matched = [&](const cv::Mat1b& src, const cv::Mat1b& reference) {
    cv::Mat1b dst = src.clone();
    filter.GrayscaleStretch({reference, dst});
    return dst;
  };
  EXPECT_TRUE(Matches(matched(image, stretched(image, 1)), stretched(image, 1)));
  EXPECT_TRUE(Matches(matched(image + 5, stretched(image, 1)), stretched(image + 5, 1)));
  EXPECT_TRUE(Matches(matched(image, stretched(image, 19)), stretched(image, 17)));
}

// Every noise level defaults to 0 and every gain to 0, so the defaults give back the frame.
TEST(WaveletFilter, ThePresetsDefaultsChangeNothing) {
  const host::ScopedSetting stretch("K2SFilter", "EnableGrayscaleStretch", "true");
  const host::Presets presets;
  const cv::Mat1b src = RandomFrame({100, 40}, 6);
  for (const int threads : {1, 3}) {
    EXPECT_TRUE(Matches(WaveletDespeckled(presets, src, threads, 8), src)) << threads;
  }
}

TEST(WaveletFilter, SharpeningIndexOutsideTheListTakesTheLastEntry) {
  const host::Presets presets("KSpeckleFilter", {{"EdgeEnhanceXiShu", "0,0.5,2"}});
  const cv::Mat1b src = RandomFrame({40, 20}, 4);
  LogCapture log;
  EXPECT_TRUE(
      Matches(WaveletDespeckled(presets, src, 1, 0, -1), WaveletDespeckled(presets, src, 1, 0, 2)));
  EXPECT_THAT(log.TakeErrors(),
              ElementsAre("CKSpeckleDenoiseFilter: TDKSharpen index out of EdgeEnhanceXiShu "
                          "definition, changed from -1 to 2."));
}

TEST(WaveletFilter, CancelledBlockWritesNothing) {
  const host::Presets presets;
  const cv::Mat1b dst(8, 8, 7);
  const bool cancel = true;
  LogCapture log;
  EXPECT_FALSE(CKSpeckleDenoiseFilterImpl(presets).FilterBlock({RandomFrame({8, 8}, 1), dst}, dst,
                                                               0, &cancel));
  EXPECT_THAT(log.TakeInfos(), ElementsAre("Cat_10: Cancel 1"));
  EXPECT_TRUE(Matches(dst, cv::Mat1b(8, 8, 7)));
}

TEST(WaveletFilter, RefusedPresetLeavesTheLastInForce) {
  const host::ScopedSetting stretch("K2SFilter", "EnableGrayscaleStretch", "true");
  host::Presets presets = host::SmoothingPresets();
  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(1, presets), QEF_KSpeckle1Thread_Delete);
  const cv::Mat1b src = RandomFrame({40, 20}, 5);
  cv::Mat1b dst(src.size());
  const auto run = [&](const char* preset) {
    return QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, 40, 40, 40, 20, 1, 0,
                                             preset != nullptr, preset, 0);
  };
  ASSERT_TRUE(run(kWaveletPreset));
  const cv::Mat1b expected = dst.clone();

  LogCapture log;
  const std::pair<const char*, const char*> cases[] = {{"ZaoShengShuiPin1", "9,9"},
                                                       {"PinHuaQuanZhong1", "1"},
                                                       {"WtDieDaiCiShu", "1,1,1,2000000000"},
                                                       {"BianYuanZqXiShu", "1"},
                                                       {"EdgeWltK", "0,0,0"},
                                                       {"GrayCutOffValue", "255"},
                                                       {"PinHuaQuanZhong1", "0.9,0.9,inf,0.9,0.9"},
                                                       {"EdgeYuzhi", "nan"}};
  for (const auto& [key, value] : cases) {
    presets.Set(std::string("KSpeckleFilter:") + key, key, value);
    EXPECT_FALSE(run(key));
    EXPECT_TRUE(log.Refused(key));
    EXPECT_TRUE(Matches(dst, expected));
    EXPECT_TRUE(run(nullptr));
    EXPECT_TRUE(Matches(dst, expected));
  }
}

// Loads the preset and filters a packed frame, whole on one thread or in strips on two.
bool LoadsAndFilters(QEF_KSpeckle1Thread* filter, const cv::Mat1b& src, const cv::Mat1b& dst,
                     int threads) {
  return QEF_KSpeckle1Thread_doFilterFrame(filter, src.data, dst.data, src.cols, src.cols, src.cols,
                                           src.rows, threads, 8, 1, kWaveletPreset, 0);
}

// Only whole frames blur, and they take every sigma that is a number, however wide; a negative
// one smooths nothing.
TEST(WaveletFilter, RefusesOnlyTheBlursOfASigmaThatIsNotFinite) {
  struct Case {
    const char* key;
    const char* value;
    bool blurs;
  };
  const Case cases[] = {{"SmoothGauss", "1000", true},
                        {"NoiseGauss", "1e7", true},
                        {"SmoothGauss", "1.7976931348623157e308", true},
                        {"SmoothGauss", "-5", true},
                        {"NoiseGauss", "0.2", true},
                        {"SmoothGauss", "nan", false},
                        {"NoiseGauss", "inf", false},
                        {"NoiseGauss", "-inf", false}};
  const cv::Mat1b src = RandomFrame({40, 20}, 5);
  LogCapture log;
  for (const auto& [key, value, blurs] : cases) {
    const host::Presets presets(kWaveletSection, {{key, value}});
    const auto filter =
        host::Own(QEF_KSpeckle1Thread_CreateFilter(2, presets), QEF_KSpeckle1Thread_Delete);
    for (const int threads : {2, 1}) {
      const cv::Mat1b dst(src.size(), 7);
      const bool done = LoadsAndFilters(filter.get(), src, dst, threads);
      const bool refused = threads == 1 && !blurs;
      EXPECT_EQ(done, !refused) << key << " " << value << " on " << threads;
      EXPECT_EQ(log.Refused(key), refused) << key << " " << value << " on " << threads;
      if (refused) {
        EXPECT_TRUE(Matches(dst, cv::Mat1b(src.size(), 7)));
      }
    }
  }
}

// A real that every frame may use is refused when the preset is loaded; one that only whole frames
// use, by a whole frame, as the sigmas are. NaN turns a gradient suppression off.
TEST(WaveletFilter, RefusesARealPresetThatIsNotFinite) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* culprit;
    bool wholeFramesOnly;
  };
  const Case cases[] = {
      {"BandRemove", "QuZaoZuiDaQuanZhong", "nan", "QuZaoZuiDaQuanZhong is nan", false},
      {"BandRemove", "ShenDuQuanZhong", "1,inf,1", "ShenDuQuanZhong[1] is inf", false},
      {"BandRemove", "QuZaoQuanZhong2", "1,1,1,1,-inf", "QuZaoQuanZhong2[4] is -inf", false},
      {kWaveletSection, "BianYuanTiQuYuZhi", "inf", "BianYuanTiQuYuZhi is inf", false},
      {kWaveletSection, "ZaoShengShuiPin1", "32,nan,0,0,0", "ZaoShengShuiPin1[1] is nan", false},
      {kWaveletSection, "PinHuaQuanZhong1", "inf,1,1,1,1", "PinHuaQuanZhong1[0] is inf", false},
      {kWaveletSection, "QuZaoShuiPinScale", "-inf", "QuZaoShuiPinScale is -inf", false},
      {"KSpeckleFilter", "EdgeEnhanceXiShu", "0,inf", "EdgeEnhanceXiShu[1] is inf", false},
      {kWaveletSection, "BianYuanZqXiShu", "0,0,0,nan", "BianYuanZqXiShu[3] is nan", false},
      {kWaveletSection, "EdgeYuzhi", "inf", "EdgeYuzhi is inf", false},
      {kWaveletSection, "EdgeQuanZhong", "nan", "EdgeQuanZhong is nan", false},
      {kWaveletSection, "NoiseAmp", "nan", "NoiseAmp is nan", true},
      {kWaveletSection, "NoiseDogWeight", "-inf", "NoiseDogWeight is -inf", true},
      {kWaveletSection, "EdgeWltK", "0,inf,0,0", "EdgeWltK[1] is inf", true},
      {kWaveletSection, "EdgeWltGradK", "nan", "EdgeWltGradK is nan", true},
      {kWaveletSection, "EDGE_K", "-inf", "EDGE_K is -inf", true},
      {kWaveletSection, "EDGE_GradK", "nan", "EDGE_GradK is nan", true},
      {kWaveletSection, "InvDiffuPowerOfGrad", "inf", "InvDiffuPowerOfGrad is inf", true},
      {kWaveletSection, "InvDiffuEnhance", "inf", "InvDiffuEnhance is inf", true}};
  const cv::Mat1b src = RandomFrame({40, 20}, 5);
  LogCapture log;
  for (const auto& [section, key, value, culprit, wholeFramesOnly] : cases) {
    const host::Presets presets(section, {{key, value}});
    const auto filter =
        host::Own(QEF_KSpeckle1Thread_CreateFilter(2, presets), QEF_KSpeckle1Thread_Delete);
    for (const int threads : {2, 1}) {
      const cv::Mat1b dst(src.size(), 7);
      const bool done = LoadsAndFilters(filter.get(), src, dst, threads);
      const bool refused = threads == 1 || !wholeFramesOnly;
      EXPECT_EQ(done, !refused) << culprit << " on " << threads;
      if (refused) {
        EXPECT_TRUE(log.Refused(culprit)) << threads;
        EXPECT_TRUE(Matches(dst, cv::Mat1b(src.size(), 7))) << culprit;
      }
    }
    EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
  }
}

// Sigmas far wider than a frame of 1024 columns whose corners are 100 and whose mean is 120: each
// blur is all but the mean of the corners, so the smoothing flattens the frame to 100 and the
// detail added back is the frame less 100, clipped to the 3 greys of the detail limit.
TEST(WaveletFilter, BlursFarWiderThanTheFrameTendToTheMeanOfItsCorners) {
  cv::Mat1b src = RandomFrame({1024, 128}, 8, 40, 200);
  for (const cv::Point corner : {cv::Point(0, 0), {1023, 0}, {0, 127}, {1023, 127}}) {
    src(corner) = 100;
  }
  cv::Mat1b expected(src.size());
  for (int i = 0; i < src.rows * src.cols; ++i) {
    expected(i) = static_cast<std::uint8_t>(100 + std::clamp(src(i) - 100, -3, 3));
  }
  const std::pair<const char*, const char*> sigmas[] = {{"87380", "1e5"}, {"1e5", "87380"}};
  for (const auto& [smoothing, detail] : sigmas) {
    const host::Presets presets(kWaveletSection,
                                {{"SmoothGauss", smoothing}, {"NoiseGauss", detail}});
    EXPECT_TRUE(Matches(WaveletDespeckled(presets, src), expected, 1)) << smoothing;
  }
}

// Thin frames folded along their short side, and a frame past the widest blur that OpenCV serves
// quickly, against the Gaussian walked tap by tap. Each frame is a random profile down plus one
// across, so its blur is the sum of theirs; the blurred image is rounded to quarter greys, and with
// nothing else to do the filter shifts it back.
TEST(WaveletFilter, PresmoothsThinAndLargeFramesWithTheReplicatedGaussian) {
  const std::pair<cv::Size, double> cases[] = {
      {{3, 3000}, 11}, {{3, 3000}, 1000}, {{3000, 3}, 11}, {{3000, 3}, 1000}, {{1024, 1024}, 100}};
  for (const auto& [size, sigma] : cases) {
    const cv::Mat1b down = RandomFrame({1, size.height}, 10, 0, 127);
    const cv::Mat1b across = RandomFrame({size.width, 1}, 11, 0, 127);
    const cv::Mat1d downBlurred = slow::ReplicatedGaussian(cv::Mat1d(down) * 4, sigma);
    const cv::Mat1d acrossBlurred = slow::ReplicatedGaussian(cv::Mat1d(across) * 4, sigma);
    cv::Mat1b src(size);
    cv::Mat1b expected(size);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        src(y, x) = static_cast<std::uint8_t>(down(y) + across(x));
        const auto fixed = static_cast<int>(std::lround(downBlurred(y) + acrossBlurred(x)));
        expected(y, x) = static_cast<std::uint8_t>(std::clamp(fixed >> 2, 0, 255));
      }
    }
    const host::Presets presets(kWaveletSection, {{"SmoothGauss", std::to_string(sigma)}});
    EXPECT_TRUE(Matches(WaveletDespeckled(presets, src), expected, 1)) << size << " at " << sigma;
  }
}

// Every real key that is kept as float, with the detail made and the edge branch on: a double
// beyond float's range filters as the largest float of its sign.
TEST(WaveletFilter, TakesARealBeyondFloatsRangeAsTheLargestFloat) {
  const std::pair<const char*, const char*> sections[] = {
      {"QuZaoZuiDaQuanZhong", "BandRemove"},  {"BianYuanTiQuYuZhi", kWaveletSection},
      {"QuZaoShuiPinScale", kWaveletSection}, {"EdgeYuzhi", kWaveletSection},
      {"EdgeQuanZhong", kWaveletSection},     {"NoiseAmp", kWaveletSection},
      {"NoiseDogWeight", kWaveletSection},    {"EDGE_GradK", kWaveletSection},
      {"EdgeWltGradK", kWaveletSection},      {"InvDiffuPowerOfGrad", kWaveletSection},
      {"InvDiffuEnhance", kWaveletSection}};
  const cv::Mat1b src = RandomFrame({64, 32}, 9);
  for (const auto& [key, section] : sections) {
    const auto filtered = [&src, key = key, section = section](const char* value) {
      host::Presets presets = host::SmoothingPresets();
      presets.Set(kWaveletSection, {{"NoiseGauss", "2"}, {"EdgeWltK", "0.5,0.5,0.5,0.5"}});
      return WaveletDespeckled(presets.Set(section, key, value), src);
    };
    for (const auto& [beyond, largest] : {std::pair{"1e300", "3.4028234663852886e38"},
                                          std::pair{"-1e300", "-3.4028234663852886e38"}}) {
      const cv::Mat1b dst = filtered(largest);
      EXPECT_FALSE(dst.empty()) << key << " " << largest;
      EXPECT_TRUE(Matches(filtered(beyond), dst)) << key << " " << beyond;
    }
  }
}

// Finite presets whose arithmetic would leave its range: the gradient suppressions overflow float
// past a strength that depends on their knee (with the knee of 10, about 1.59e16), the diffusion's
// sums of eight influences pass int32 past a weight that depends on the noise level (255.996 at 32
// greys), and the sharpening takes its gain in sixteenths as an int (134,217,727.9). Each is
// refused just past its boundary and taken just inside it. The object then filters as before.
TEST(WaveletFilter, RefusesAFinitePresetWhoseArithmeticLeavesItsRange) {
  struct Case {
    const char* section;  // null for the case's own preset section
    const char* key;
    const char* value;
    const char* culprit;  // null where the value is taken
    bool wholeFramesOnly;
    const char* otherKey = "InvDiffuEnhance";  // a second key of the case's preset section
    const char* otherValue = "0";
  };
  const Case cases[] = {
      {nullptr, "EDGE_K", "1e30", "EDGE_K is 1e+30", true},
      {nullptr, "EDGE_K", "-1e30", "EDGE_K is -1e+30", true},
      {nullptr, "EDGE_K", "1e300", "EDGE_K is 3.40282e+38", true},
      {nullptr, "EDGE_K", "1.7e16", "EDGE_K is 1.7e+16", true},
      {nullptr, "EDGE_K", "-1.5e16", nullptr, true},
      {nullptr, "EdgeWltK", "0,1e30,0,0", "EdgeWltK[1] is 1e+30", true},
      {nullptr, "EdgeWltK", "0,0,-1.7e16,0", "EdgeWltK[2] is -1.7e+16", true},
      {nullptr, "EdgeWltK", "1.5e16,0,0,0", nullptr, true},
      {nullptr, "EdgeWltK", "0,0,0,-1e30", "EdgeWltK[3] is -1e+30", true},
      {nullptr, "PinHuaQuanZhong1", "1e30,0.9,0.9,0.9,0.9", "PinHuaQuanZhong1[0] is 1e+30", false},
      {nullptr, "PinHuaQuanZhong1", "-1e30,0.9,0.9,0.9,0.9", "PinHuaQuanZhong1[0] is -1e+30",
       false},
      {nullptr, "PinHuaQuanZhong1", "257,0.9,0.9,0.9,0.9", "PinHuaQuanZhong1[0] is 257", false},
      {nullptr, "PinHuaQuanZhong1", "255,0.9,0.9,0.9,0.9", nullptr, false},
      {nullptr, "PinHuaQuanZhong1", "0.9,0.9,0.9,1e30,0.9", "PinHuaQuanZhong1[3] is 1e+30", false},
      {nullptr, "PinHuaQuanZhong1", "0.9,0.9,0.9,0.9,1e30", nullptr, false},  // level 4 is off
      {nullptr, "BianYuanZqXiShu", "0,1e30,0,0,0", "BianYuanZqXiShu[1] is 1e+30", false},
      {nullptr, "BianYuanZqXiShu", "0,0,1.35e8,0,0", "BianYuanZqXiShu[2] is 1.35e+08", false},
      {nullptr, "BianYuanZqXiShu", "1.34e8,0,0,0,0", nullptr, false},
      {nullptr, "BianYuanZqXiShu", "-1e30,0,0,0,0", nullptr, false},
      // Inverse diffusion takes these gains as strengths, and its product overflows past 1.298e33.
      {nullptr, "BianYuanZqXiShu", "0,-1e34,0,0,0", "BianYuanZqXiShu[1] is -1e+34", true,
       "InvDiffuEnhance", "0.5"},
      {nullptr, "BianYuanZqXiShu", "0,-1.2e33,0,0,0", nullptr, true, "InvDiffuEnhance", "0.5"},
      {"KSpeckleFilter", "EdgeEnhanceXiShu", "1e30", "EdgeEnhanceXiShu[0] is 1e+30", false},
      {"KSpeckleFilter", "EdgeEnhanceXiShu", "0,1.35e8", "EdgeEnhanceXiShu[1] is 1.35e+08", false},
      {"KSpeckleFilter", "EdgeEnhanceXiShu", "-1e30", nullptr, false}};
  host::Presets presets = host::SmoothingPresets();
  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(2, presets), QEF_KSpeckle1Thread_Delete);
  const cv::Mat1b src = RandomFrame({64, 32}, 5);
  const auto run = [&](const std::string& preset, int threads, const cv::Mat1b& dst) {
    return QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, 64, 64, 64, 32,
                                             threads, 8, 1, preset.c_str(), 0);
  };
  cv::Mat1b before[3];
  for (const int threads : {2, 1}) {
    before[threads] = cv::Mat1b(src.size());
    ASSERT_TRUE(run(kWaveletPreset, threads, before[threads]));
  }

  LogCapture log;
  for (int i = 0; i < std::ssize(cases); ++i) {
    const auto& [section, key, value, culprit, wholeFramesOnly, otherKey, otherValue] = cases[i];
    const std::string name = "Case" + std::to_string(i);
    presets.Set("KSpeckleFilter:" + name, {{"ZaoShengShuiPin1", "32,30,20,15,10"},
                                           {"WtDieDaiCiShu", "2,2,2,1,1"},
                                           {"BianYuanZqXiShu", "0.5,0.5,0.5,0.5,0.5"},
                                           {otherKey, otherValue}});
    for (const int threads : {2, 1}) {
      SCOPED_TRACE(testing::Message() << key << " " << value << " on " << threads);
      const bool refused = culprit != nullptr && (threads == 1 || !wholeFramesOnly);
      const cv::Mat1b dst(src.size(), 7);
      presets.Set(section != nullptr ? section : "KSpeckleFilter:" + name, key, value);
      EXPECT_EQ(run(name, threads, dst), !refused);
      if (section != nullptr) presets.Set(section, key, "0");
      if (refused) {
        EXPECT_TRUE(log.Refused(culprit));
        EXPECT_TRUE(Matches(dst, cv::Mat1b(src.size(), 7)));
      }
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
      EXPECT_TRUE(run(kWaveletPreset, threads, dst));
      EXPECT_TRUE(Matches(dst, before[threads]));
    }
  }
}

// A frame's planes, its size padded to multiples of 32, may have 4,194,304 pixels (2048 x 2048),
// and the planes of its strips with their overlaps four times as many. Each frame just inside is
// filtered, which with the presets' defaults gives it back; each just past is refused with one
// report that gives its size, its padded size and the limit, before anything is read or written.
TEST(WaveletFilter, RefusesAFrameWhosePlanesPassTheLimit) {
  struct Case {
    cv::Size size;
    int threads;
    int overlap;
    std::vector<const char*> report;  // empty where the frame is filtered
  };
  const char* const planeLimit = "at most 4194304 pixels";
  const Case cases[] = {
      {{1, 131072}, 1, 0, {}},
      {{1, 131073}, 1, 0, {"1 x 131073 pixels needs planes of 32 x 131104", planeLimit}},
      {{2048, 2048}, 1, 0, {}},
      {{2049, 2048}, 1, 0, {"2049 x 2048 pixels needs planes of 2080 x 2048", planeLimit}},
      {{65536, 64}, 2, 32, {}},
      {{65537, 64}, 2, 32, {"65537 x 64 pixels needs planes of 65568 x 64", planeLimit}},
      // Overlaps as wide as the frame: each strip spans all of it.
      {{16384, 256}, 4, 16384, {}},
      {{16384, 256},
       5,
       16384,
       {"16384 x 256 pixels needs the planes of its 5 strips",
        "20971520 pixels in all, which may be at most 16777216"}},
      {{1, 67108864}, 1, 0, {"1 x 67108864", planeLimit}},
      {{1, 67108864}, 2, 0, {"1 x 67108864", planeLimit}},
      {{65535, 32767}, 1, 0, {"65535 x 32767", planeLimit}},
      {{2147483616, 1}, 1, 0, {"2147483616 x 1", planeLimit}},
      {{2147483616, 1}, 2, 0, {"2147483616 x 1", planeLimit}}};
  const host::Presets presets;
  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(5, presets), QEF_KSpeckle1Thread_Delete);
  std::vector<std::uint8_t> pixels(64, 7);  // stands for a refused frame, which is never touched
  LogCapture log;
  for (const auto& [size, threads, overlap, report] : cases) {
    const std::string shape = std::to_string(size.width) + " x " + std::to_string(size.height);
    SCOPED_TRACE(shape + " on " + std::to_string(threads));
    if (report.empty()) {
      const cv::Mat1b src = RandomFrame(size, 3);
      const cv::Mat1b dst(size, 7);
      EXPECT_TRUE(QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, size.width,
                                                    size.width, size.width, size.height, threads,
                                                    overlap, 1, kWaveletPreset, 0));
      EXPECT_TRUE(Matches(dst, src));
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
      continue;
    }
    EXPECT_FALSE(QEF_KSpeckle1Thread_doFilterFrame(filter.get(), pixels.data(), pixels.data(),
                                                   size.width, size.width, size.width, size.height,
                                                   threads, overlap, 1, kWaveletPreset, 0));
    const LogCapture::Lines reports = log.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    for (const char* piece : report) EXPECT_THAT(reports[0], HasSubstr(piece));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7), 64);
  }
}

// The diffusion's work: on each level that diffuses, its iterations times the cost of its plane
// (w x h of the frame's size rounded up to multiples of 32, halved on each level), in tenths of a
// nanosecond: on level 0 4 a pixel and 1,000 a row, on coarser levels 32 a pixel and 400 a row, and
// in rows of more than 16,384 pixels 11 and 40 a pixel. A call may take 6,000,000,000: 318
// iterations of level 0 on 2048 x 2048, but only 40 on 1 x 131,072, whose rows are short, and 129
// on 131,072 x 1, whose rows leave the cache; its strips count each strip's planes with its
// overlaps. A level without noise to diffuse, or beyond DwtLevels, does not count. Presets past the
// bound are refused with one report that gives the iterations, the work and the bound; the frames
// past it are never touched, so a few bytes stand for them. A frame at the bound takes about 0.6 s,
// and far longer under the sanitizers, so the filter's own check shows that those are admitted,
// and the frames filtered here are ones whose pixels times their iterations are many but whose
// work is small.
TEST(WaveletFilter, RefusesPresetsThatWouldDiffuseTooLong) {
  struct Case {
    cv::Size size;
    int threads;
    const char* noise;
    const char* iterations;
    const char* levels;
    std::vector<const char*> report;  // empty where the frame is filtered
  };
  const char* const all = "32,30,20,15,10";
  const char* const bound = "of which a frame may take at most 6000000000";
  const Case cases[] = {
      {{512, 512}, 1, all, "0,0,0,0,1000", "5", {}},
      {{2048, 2048},
       1,
       all,
       "319,0,0,0,0",
       "5",
       {"WtDieDaiCiShu gives 319,0,0,0,0 iterations", "on planes of 2048 x 2048",
        "take 6005243904 tenths of a nanosecond", bound}},
      {{2048, 2048},
       1,
       "32,30,20,15,1",
       "300,10,10,10,1000",
       "5",
       {"WtDieDaiCiShu gives 300,10,10,10,0 iterations", "take 6095134720", bound}},
      {{1, 131072},
       1,
       all,
       "41,0,0,0,0",
       "5",
       {"41,0,0,0,0", "planes of 32 x 131072", "take 6061817856", bound}},
      {{131072, 1},
       1,
       all,
       "130,0,0,0,0",
       "5",
       {"130,0,0,0,0", "planes of 131072 x 32", "take 6002014720", bound}},
      {{2048, 2048},
       2,
       all,
       "278,0,0,0,0",
       "5",
       {"278,0,0,0,0", "its 2 strips with overlaps of 32 columns", "take 6021382144", bound}},
      {{2048, 2048}, 1, "1,30,20,15,10", "1000,1000,1000,1000,1000", "1", {}}};
  host::Presets presets = host::SmoothingPresets();
  const std::pair<cv::Size, const char*> atTheBound[] = {
      {{2048, 2048}, "318,0,0,0,0"}, {{1, 131072}, "40,0,0,0,0"}, {{131072, 1}, "129,0,0,0,0"}};
  for (const auto& [size, iterations] : atTheBound) {
    presets.Set("KSpeckleFilter:Long",
                {{"ZaoShengShuiPin1", all}, {"WtDieDaiCiShu", iterations}, {"DwtLevels", "5"}});
    CKSpeckleDenoiseFilterImpl own(presets);
    own.SetPreset("Long");
    EXPECT_NO_THROW(CKSpeckleDenoiseFilterImpl::CheckFrame(own.Parameters(), size)) << iterations;
  }

  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(2, presets), QEF_KSpeckle1Thread_Delete);
  const cv::Mat1b small = RandomFrame({64, 32}, 7);
  const cv::Mat1b smallDst(small.size());
  const auto runSmall = [&] {
    return QEF_KSpeckle1Thread_doFilterFrame(filter.get(), small.data, smallDst.data, 64, 64, 64,
                                             32, 1, 0, 1, kWaveletPreset, 0);
  };
  ASSERT_TRUE(runSmall());
  const cv::Mat1b expected = smallDst.clone();
  std::vector<std::uint8_t> pixels(64, 7);
  LogCapture log;
  for (const auto& [size, threads, noise, iterations, levels, report] : cases) {
    SCOPED_TRACE(testing::Message() << iterations << " on " << size << " and " << threads);
    presets.Set(
        "KSpeckleFilter:Long",
        {{"ZaoShengShuiPin1", noise}, {"WtDieDaiCiShu", iterations}, {"DwtLevels", levels}});
    if (report.empty()) {
      const cv::Mat1b src = RandomFrame(size, 6);
      const cv::Mat1b dst(size);
      EXPECT_TRUE(QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, size.width,
                                                    size.width, size.width, size.height, threads,
                                                    32, 1, "Long", 0));
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
      continue;
    }
    EXPECT_FALSE(QEF_KSpeckle1Thread_doFilterFrame(filter.get(), pixels.data(), pixels.data(),
                                                   size.width, size.width, size.width, size.height,
                                                   threads, 32, 1, "Long", 0));
    const LogCapture::Lines reports = log.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    for (const char* piece : report) EXPECT_THAT(reports[0], HasSubstr(piece));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7), 64);
    EXPECT_TRUE(runSmall());
    EXPECT_TRUE(Matches(smallDst, expected));
  }
}

// A frame call that brings a new preset checks the frame against it before any job takes it: a call
// refused for the frame's size, its strips' size, the diffusion's work or a real that only whole
// frames take leaves the preset before in force, and the next call without a preset filters with
// it, whole and in strips. The refused frames of unusual size are never touched, so a few bytes
// stand for them.
TEST(WaveletFilter, ARefusedFrameCallLeavesThePresetBeforeInForce) {
  struct Case {
    cv::Size size;
    int threads;
    int overlap;
    const char* preset;
    const char* report;
  };
  const Case cases[] = {
      {{2048, 2048}, 1, 0, "Long", "WtDieDaiCiShu gives 1000,1,1,1,1 iterations"},
      {{2048, 2048}, 2, 32, "Long", "WtDieDaiCiShu gives 1000,1,1,1,1 iterations"},
      {{2049, 2048}, 1, 0, "Long", "2049 x 2048 pixels needs planes of 2080 x 2048"},
      {{16384, 256}, 5, 16384, "Long", "20971520 pixels in all, which may be at most 16777216"},
      {{64, 32}, 1, 0, "Sharp", "EDGE_K is 1e+30"}};
  host::Presets presets = host::SmoothingPresets();
  // Admitted on small frames, where they filter otherwise than the presets before.
  presets.Set("KSpeckleFilter:Long", {{"ZaoShengShuiPin1", "32,30,20,15,10"},
                                      {"WtDieDaiCiShu", "1000,1,1,1,1"},
                                      {"DwtLevels", "5"}});
  presets.Set(
      "KSpeckleFilter:Sharp",
      {{"ZaoShengShuiPin1", "32,30,20,15,10"}, {"WtDieDaiCiShu", "3,1,1,1,1"}, {"EDGE_K", "1e30"}});
  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(5, presets), QEF_KSpeckle1Thread_Delete);
  const cv::Mat1b small = RandomFrame({64, 32}, 7);
  const auto runSmall = [&](int threads, const char* preset, const cv::Mat1b& dst) {
    return QEF_KSpeckle1Thread_doFilterFrame(filter.get(), small.data, dst.data, 64, 64, 64, 32,
                                             threads, 8, preset != nullptr, preset, 0);
  };
  cv::Mat1b before[3];
  for (const int threads : {1, 2}) {
    before[threads] = cv::Mat1b(small.size());
    ASSERT_TRUE(runSmall(threads, kWaveletPreset, before[threads]));
  }

  LogCapture log;
  for (const auto& [size, threads, overlap, preset, report] : cases) {
    SCOPED_TRACE(testing::Message() << preset << " on " << size << " and " << threads);
    const bool stoodFor = size != small.size();
    const cv::Mat1b src = stoodFor ? cv::Mat1b(8, 8, 7) : small;
    const cv::Mat1b dst = stoodFor ? src : cv::Mat1b(size, 7);
    EXPECT_FALSE(QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, size.width,
                                                   size.width, size.width, size.height, threads,
                                                   overlap, 1, preset, 0));
    const LogCapture::Lines reports = log.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr(report));
    EXPECT_THAT(log.TakeErrors(), testing::IsEmpty());
    EXPECT_EQ(cv::countNonZero(dst != 7), 0);
    for (const int smallThreads : {1, 2}) {
      const cv::Mat1b smallDst(small.size());
      EXPECT_TRUE(runSmall(smallThreads, nullptr, smallDst));
      EXPECT_TRUE(Matches(smallDst, before[smallThreads])) << "on " << smallThreads;
    }
  }

  for (const char* preset : {"Long", "Sharp"}) {
    const cv::Mat1b dst(small.size());
    ASSERT_TRUE(runSmall(2, preset, dst));
    EXPECT_FALSE(Matches(dst, before[2])) << preset;
  }
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
}

#ifndef QEF_SANITIZED  // the sanitizers reserve far more address space than the limit leaves
// Returns 0, or the number of the first expectation that failed.
int FailsForWantOfMemory() {
  // Every large block is mapped afresh, even after a freed one, and so needs address space of its
  // own.
  if (mallopt(M_MMAP_THRESHOLD, 1 << 17) != 1) return 10;
  host::Presets presets = host::SmoothingPresets();
  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(2, presets), QEF_KSpeckle1Thread_Delete);
  const cv::Mat1b small = RandomFrame({40, 20}, 4);
  const cv::Mat1b expected = WaveletDespeckled(presets, small);
  const cv::Mat1b smallDst(small.size());
  // Starts the strips' threads while there is memory for their stacks.
  if (!QEF_KSpeckle1Thread_doFilterFrame(filter.get(), small.data, smallDst.data, 40, 40, 40, 20, 2,
                                         8, 1, kWaveletPreset, 0)) {
    return 1;
  }
  const cv::Mat1b src = RandomFrame({2048, 2048}, 4);
  const cv::Mat1b dst(src.size(), 7);

  // 32 MB more address space than the process holds: the planes of 2048 x 2048 need about 80 MB,
  // and those of its two strips as much.
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  if (!(statm >> pages)) return 2;
  const rlim_t bytes = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{32} << 20);
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;

  LogCapture log;
  for (const int threads : {1, 2}) {
    if (QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, 2048, 2048, 2048, 2048,
                                          threads, 8, 0, nullptr, 0)) {
      return 4;
    }
    const LogCapture::Lines reports = log.TakeReports();
    if (reports.size() != 1 || reports[0].find("allocate") == std::string::npos) return 5;
    if (!log.TakeErrors().empty()) return 6;
    if (cv::countNonZero(dst != 7) != 0) return 7;
    if (!QEF_KSpeckle1Thread_doFilterFrame(filter.get(), small.data, smallDst.data, 40, 40, 40, 20,
                                           1, 0, 0, nullptr, 0)) {
      return 8;
    }
    if (!Matches(smallDst, expected)) return 9;
  }
  return 0;
}

// A frame that there is no memory for fails with one exception report, and the filter goes on.
// The address space is limited in a process of its own, so that nothing else runs short, and a
// fresh one, whose heap holds no free blocks that earlier tests left.
TEST(WaveletFilter, AFrameWithoutMemoryFailsWithAReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(FailsForWantOfMemory()), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace qef::test
