/*
 * Tests how a host finds and checks a filter plug-in, which entries of the plug-in's tables the
 * exported functions call, and what the filter does to images. A FilterPluginHost loads a library
 * and hands out its manager; the manager creates and releases instances, and the other exports
 * work on an instance. The slot plug-in stands in where calls are traced: it keeps one record,
 * overwritten by each call, so a test must read it before it calls again. The image tests use a
 * PluginFilter and its ready instance.
 */
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "os/module.h"
#include "phantoms/bmode.h"
#include "phantoms/despeckle.h"
#include "phantoms/measures.h"
#include "speckle/plugin/pluginhost.h"
#include "tests/speckle/slotplugin.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(FilterPlugin, MissingPluginIsLookedForAgain) {
  // The process id keeps parallel runs apart, as the link is created in the directory that holds
  // the real plug-in. The host is given a .dll name and finds the .so file.
  const std::string name = "LatePlugin" + std::to_string(getpid()) + ".dll";
  const auto file =
      std::filesystem::path(FILTER_PLUGIN_FILE).replace_filename(name).replace_extension(".so");
  FilterPluginHost host(name.c_str());
  FilterInstanceManager* manager = nullptr;
  EXPECT_THAT([&] { host.LoadFilterPlugin(&manager); },
              ThrowsMessage<std::runtime_error>(StrEq("failed to load library")));

  std::filesystem::create_symlink(FILTER_PLUGIN_FILE, file);
  // The failure above must not be remembered: the same host succeeds as soon as the file exists.
  EXPECT_EQ(host.LoadFilterPlugin(&manager), 0);
  EXPECT_NE(manager, nullptr);
  std::filesystem::remove(file);
  // The library is already loaded, so neither the removed file nor a null output pointer makes the
  // call fail.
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

  // The list is split at spaces, tabs and line ends, and an entry must match as a whole and in its
  // case. "a.c/10" and "xa.c/1" contain the name but do not count.
  EXPECT_TRUE(HasPluginInterface("a.b/1\ta.c/1\n a.d/1", "a.c/1"));
  EXPECT_FALSE(HasPluginInterface("a.c/10 xa.c/1 A.C/1", "a.c/1"));
}

// The plug-in's tables are its binary interface: the manager's entries 0 and 1, the instance's 1,
// 2, 3 and 6, whatever a C++ compiler makes of a class.
TEST(FilterPlugin, ExportsReachTheirEntriesOfThePluginsTables) {
  FilterInstanceManager* manager = nullptr;
  ASSERT_EQ(FilterPluginHost("SlotPlugin.dll").LoadFilterPlugin(&manager), 0);
  const os::Module plugin("SlotPlugin.dll");
  // `call` refers to the record inside the plug-in, so it shows the latest call without being
  // fetched again. It is valid as long as the library stays loaded.
  const SlotCall& call = *plugin.Find<const SlotCall*()>("slot_plugin_last_call")();

  FilterInstance* instance = nullptr;
  EXPECT_EQ(QEF_KSpeckle2_CreateFilterInstance(manager, &instance), 100);
  EXPECT_EQ(call.entry, 0);
  EXPECT_EQ(call.self, manager);
  ASSERT_NE(instance, nullptr);

  EXPECT_EQ(QEF_KSpeckle2_setPreset(instance, 7), 101);
  EXPECT_EQ(call.entry, 1);
  EXPECT_EQ(call.self, instance);
  EXPECT_EQ(call.ints[0], 7);

  EXPECT_EQ(QEF_KSpeckle2_setParallelGeometry(instance, 38.5F, 90.25F), 102);
  EXPECT_EQ(call.entry, 2);
  EXPECT_THAT(call.floats, ElementsAre(38.5F, 90.25F, 0));

  EXPECT_EQ(QEF_KSpeckle2_setSectorGeometry(instance, 1.25F, 4.5F, 160), 103);
  EXPECT_EQ(call.entry, 3);
  EXPECT_THAT(call.floats, ElementsAre(1.25F, 4.5F, 160));

  const uchar src = 1;
  uchar dst = 2;
  EXPECT_EQ(QEF_KSpeckle2_filter(instance, &src, &dst, 640, 480), 106);
  EXPECT_EQ(call.entry, 6);
  EXPECT_EQ(call.self, instance);
  EXPECT_THAT(call.pointers, ElementsAre(&src, &dst));
  // The export takes no row gap; the plug-in receives 0 as the third number.
  EXPECT_THAT(call.ints, ElementsAre(640, 480, 0));

  // The plug-in's release entry sets the pointer it is given to null, so the handle is copied
  // first for the comparison.
  FilterInstance* const kept = instance;
  EXPECT_EQ(QEF_KSpeckle2_ReleaseFilterInstance(manager, instance), 101);
  EXPECT_EQ(call.entry, 1);
  EXPECT_EQ(call.pointers[0], kept);
}

// A frame may have 16,777,216 pixels (4096 x 4096), whatever its shape; the slot plug-in touches
// none, so frames at the bound cost nothing here. One past it is refused with a report and never
// reaches the plug-in. Sizes below 0 are the plug-in's to judge.
TEST(FilterPlugin, RefusesAFrameOfMorePixelsThanTheBound) {
  FilterInstanceManager* manager = nullptr;
  ASSERT_EQ(FilterPluginHost("SlotPlugin.dll").LoadFilterPlugin(&manager), 0);
  const os::Module plugin("SlotPlugin.dll");
  const SlotCall& call = *plugin.Find<const SlotCall*()>("slot_plugin_last_call")();
  FilterInstance* instance = nullptr;
  ASSERT_EQ(QEF_KSpeckle2_CreateFilterInstance(manager, &instance), 100);
  const uchar src = 1;
  uchar dst = 2;
  for (const auto& [width, height] :
       {std::pair{8192, 2048}, {4096, 4096}, {1, 16777216}, {-3, -5}}) {
    EXPECT_EQ(QEF_KSpeckle2_filter(instance, &src, &dst, width, height), 106);
    EXPECT_THAT(call.ints, ElementsAre(width, height, 0));
  }
  LogCapture log;
  const std::pair<int, int> refused[] = {{8193, 2048}, {4097, 4096}, {1, 16777217}, {65535, 32767}};
  for (const auto& [width, height] : refused) {
    // This call leaves entry 1 in the record. If the filter call reached the plug-in, the record
    // would show entry 6 instead.
    EXPECT_EQ(QEF_KSpeckle2_setPreset(instance, 0), 101);
    EXPECT_EQ(QEF_KSpeckle2_filter(instance, &src, &dst, width, height), 0);
    EXPECT_TRUE(log.Refused(std::to_string(width) + " x " + std::to_string(height) + " has " +
                            std::to_string(std::int64_t{width} * height) +
                            " pixels, which may be at most 16777216"));
    EXPECT_EQ(call.entry, 1);
  }
  EXPECT_EQ(dst, 2);
  EXPECT_EQ(QEF_KSpeckle2_ReleaseFilterInstance(manager, instance), 101);
}

TEST(FilterPlugin, StrongerPresetsRaiseContrastToNoiseFurther) {
  const phantom::BModeScene scene = phantom::MakeBModeScene({.size = {320, 200}});
  const host::PluginFilter filter;
  double weaker = phantom::ContrastToNoise(scene.image, scene.cyst, scene.background);
  for (const int preset : {0, 1, 2}) {
    EXPECT_EQ(QEF_KSpeckle2_setPreset(filter.Instance(), preset), 1);
    const double ratio =
        phantom::ContrastToNoise(filter.Despeckled(scene.image), scene.cyst, scene.background);
    // Each preset must beat the one before by more than a tenth, so the last exceeds the
    // unfiltered image by a factor of over 1.33.
    EXPECT_GT(ratio, 1.1 * weaker);
    weaker = ratio;
  }
}

TEST(FilterPlugin, GeometryShapesTheWindow) {
  const host::PluginFilter filter;
  // Every column is constant, so averaging down a column changes nothing and only a window that
  // reaches across columns shows. The sector's window does so at row 3, near the start radius of
  // 0, but no longer at row 39.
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
  // An end radius equal to the start is refused as well.
  EXPECT_EQ(QEF_KSpeckle2_setSectorGeometry(filter.Instance(), 1, 9, 9), 0);
  EXPECT_TRUE(log.Refused("endRadius"));
  // The instance still works after the refusals, here in place on a single pixel.
  EXPECT_EQ(QEF_KSpeckle2_filter(filter.Instance(), &pixel, &pixel, 1, 1), 1);
  EXPECT_EQ(pixel, 7);
}

}  // namespace
}  // namespace qef::test
