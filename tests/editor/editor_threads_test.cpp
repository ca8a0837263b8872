// The editor while three threads meet in it, as they do in a host: the audio
// thread processing and reporting levels, an automation thread setting every
// parameter, and the user-interface thread opening, turning, resizing and
// closing the editor. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "editor/StereoEditor.h"
#include "formats/vst2/Stereo.h"
#include "formats/vst2/Vst2Editor.h"
#include "test_news_source.h"
#include "test_platform.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace panoravell {
namespace {

int gParent = 0;

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

void Click(testing::TestSystem& system, CPoint where) {
  testing::FakeWindow* window = system.lastWindow;
  window->Script({{kLButton, where}, {0, where}});
  window->events.OnMouseDown(where);
}

TEST(EditorThreads, AudioAutomationAndInterfaceMeetSafely) {
  testing::TestSystem system;
  system.bitmaps = {{130, {276, 189}}, {133, {276, 189}}, {122, {78, 4914}}, {117, {78, 780}},
                    {120, {12, 76}},   {121, {12, 76}},   {124, {12, 75}},   {123, {12, 75}},
                    {131, {174, 189}}, {144, {174, 189}}, {141, {12, 189}},  {143, {7, 189}},
                    {138, {7, 16}},    {136, {7, 16}},    {139, {7, 16}},    {137, {7, 16}},
                    {135, {32, 18}},   {142, {14, 80}}};
  // Whatever the month, no click here may fetch from anywhere but this
  // machine, and the user's own settings stay untouched.
  testing::TestNewsSource newsSource;
  testing::gNewsSource = &newsSource;
#if !defined(_WIN32)
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("panoravell-threads-" + std::to_string(::getpid()));
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
#endif
  AStereo effect(Host, testing::CreateTestEditor);
  auto* editor = &static_cast<Vst2Editor*>(effect.getEditor())->editor();
  ASSERT_NE(editor, nullptr);
  AEffect* record = effect.getAeffect();

  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> l(64, 0.25f), r(64, -0.5f), outL(64), outR(64);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    while (!done.load()) record->processReplacing(record, in, out, 64);
  });
  std::thread automation([&] {
    for (int i = 0; !done.load(); ++i) {
      for (int index = 0; index < kNumParams; ++index) {
        record->setParameter(record, index, static_cast<float>((i + index) % 11) / 10.0f);
      }
    }
  });

  for (int round = 0; round < 1500; ++round) {
    ASSERT_EQ(editor->open(&gParent), 1);
    editor->idle();
    Click(system, {267, 10});  // open the panel
    editor->idle();
    Click(system, {100, 20});  // to the back
    editor->idle();
    Click(system, {445, 10});  // close the panel
    Click(system, {20, 180});  // to the front
    editor->idle();
    if (round % 2 == 0) editor->close();
  }
  editor->close();
  done.store(true);
  audio.join();
  automation.join();
  EXPECT_FALSE(editor->ViewsReady());
#if !defined(_WIN32)
  std::filesystem::remove_all(config);
#endif
}

}  // namespace
}  // namespace panoravell
