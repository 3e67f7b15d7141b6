#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "phantoms/bmode.h"
#include "phantoms/despeckle.h"
#include "phantoms/measures.h"
#include "speckle/plugin/pluginhost.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(FilterPlugin, MissingPluginIsLookedForAgain) {
  const std::string name = "LatePlugin" + std::to_string(getpid()) + ".dll";
  const auto file =
      std::filesystem::path(FILTER_PLUGIN_FILE).replace_filename(name).replace_extension(".so");
  FilterPluginHost host(name.c_str());
  FilterInstanceManager* manager = nullptr;
  EXPECT_THAT([&] { host.LoadFilterPlugin(&manager); },
              ThrowsMessage<std::runtime_error>(StrEq("failed to load library")));

  std::filesystem::create_symlink(FILTER_PLUGIN_FILE, file);
  EXPECT_EQ(host.LoadFilterPlugin(&manager), 0);
  EXPECT_NE(manager, nullptr);
  std::filesystem::remove(file);
  EXPECT_EQ(host.LoadFilterPlugin(nullptr), 0);
}

TEST(FilterPlugin, UnfitPluginsAreTurnedDown) {
  LogCapture log;
  FilterInstanceManager* manager = nullptr;
  EXPECT_EQ(FilterPluginHost("ForeignPlugin.dll").LoadFilterPlugin(&manager), -2);
  EXPECT_THAT(log.TakeErrors(), ElementsAre("Cat_10: TomTecKSpeckel Load Failed!"));
  EXPECT_THAT([&] { FilterPluginHost("IncompletePlugin.dll").LoadFilterPlugin(&manager); },
              ThrowsMessage<std::runtime_error>(StrEq("unable to get function address")));
  EXPECT_EQ(manager, nullptr);

  EXPECT_TRUE(HasPluginInterface("a.b/1\ta.c/1\n a.d/1", "a.c/1"));
  EXPECT_FALSE(HasPluginInterface("a.c/10 xa.c/1 A.C/1", "a.c/1"));
}

TEST(FilterPlugin, StrongerPresetsRaiseContrastToNoiseFurther) {
  const phantom::BModeScene scene = phantom::MakeBModeScene({.size = {320, 200}});
  const host::PluginFilter filter;
  double weaker = phantom::ContrastToNoise(scene.image, scene.cyst, scene.background);
  for (const int preset : {0, 1, 2}) {
    EXPECT_EQ(QEF_KSpeckle2_setPreset(filter.Instance(), preset), 1);
    const double ratio =
        phantom::ContrastToNoise(filter.Despeckled(scene.image), scene.cyst, scene.background);
    EXPECT_GT(ratio, 1.1 * weaker);
    weaker = ratio;
  }
}

TEST(FilterPlugin, GeometryShapesTheWindow) {
  const host::PluginFilter filter;
  const cv::Mat1b stripes = cv::repeat(RandomFrame({40, 1}, 1), 40, 1);
  EXPECT_EQ(QEF_KSpeckle2_setParallelGeometry(filter.Instance(), 100, 5), 1);
  EXPECT_TRUE(Matches(filter.Despeckled(stripes), stripes));
  EXPECT_EQ(QEF_KSpeckle2_setSectorGeometry(filter.Instance(), 10, 0, 50), 1);
  const cv::Mat1b fan = filter.Despeckled(stripes);
  EXPECT_FALSE(Matches(fan.row(3), stripes.row(3), 20));
  EXPECT_TRUE(Matches(fan.row(39), stripes.row(39)));
}

TEST(FilterPlugin, RefusesBadArguments) {
  const host::PluginFilter filter;
  uchar pixel = 7;
  LogCapture log;
  EXPECT_EQ(QEF_KSpeckle2_CreateFilterInstance(nullptr, nullptr), 0);
  EXPECT_TRUE(log.Refused("manager"));
  EXPECT_EQ(QEF_KSpeckle2_filter(nullptr, &pixel, &pixel, 1, 1), 0);
  EXPECT_TRUE(log.Refused("instance"));
  EXPECT_EQ(QEF_KSpeckle2_filter(filter.Instance(), nullptr, &pixel, 1, 1), 0);
  EXPECT_TRUE(log.Refused("src"));
  EXPECT_EQ(QEF_KSpeckle2_setPreset(filter.Instance(), 3), 0);
  EXPECT_TRUE(log.Refused("preset"));
  EXPECT_EQ(QEF_KSpeckle2_setSectorGeometry(filter.Instance(), 1, 9, 9), 0);
  EXPECT_TRUE(log.Refused("endRadius"));
  EXPECT_EQ(QEF_KSpeckle2_filter(filter.Instance(), &pixel, &pixel, 1, 1), 1);
  EXPECT_EQ(pixel, 7);
}

}  // namespace
}  // namespace qef::test
