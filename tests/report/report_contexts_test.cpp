// Every guarded section reports a failure under its own name. Each operation
// a host or a user can start runs again and again on a fresh effect, the k-th
// guarded section it enters failing through the fault hook (k = 1, 2, ...
// until it enters fewer than k); the contexts the report sink hears must be
// the ones the table lists for that operation, written by hand. The sections
// of the sources (listed at build time) must all be in the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// The server's header goes first: Winsock 2 before windows.h.
#include "loopback_http_server.h"

#include "core/Assert.h"
#include "formats/vst2/Stereo.h"
#include "editor/StereoEditor.h"
#include "support/PersistantStorage.h"
#include "test_news_source.h"
#include "test_platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace panoravell {
namespace {

using Contexts = std::set<std::string>;

/// Every guarded section of the sources.
const Contexts kAllContexts = {
#include "guarded_contexts.inc"
};

// What the hooks see of one run.
int gFailAt = 0;
std::vector<std::string> gEntered;
std::vector<std::string> gHeard;

void FailTheKthSection(const char* context) {
  gEntered.emplace_back(context);
  if (static_cast<int>(gEntered.size()) == gFailAt) throw std::runtime_error(context);
}

void Hear(const char* context) noexcept {
  try {
    gHeard.emplace_back(context);
  } catch (...) {
  }
}

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr,
                                   float) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterCanDo) {
    return ptr != nullptr && std::string(static_cast<const char*>(ptr)) == "sizeWindow";
  }
  return opcode == audioMasterSizeWindow ? 1 : 0;
}

int gParent = 0;

/// An effect made as a host makes it, with the product's editor on the
/// recording platform and a news source of the test's own. This month's
/// prompt was shown already unless a step asks for it again.
class Scene {
 public:
  Scene() {
    system.bitmaps = {{130, {276, 189}}, {133, {276, 189}}, {122, {78, 4914}}, {117, {78, 780}},
                      {120, {12, 76}},   {121, {12, 76}},   {124, {12, 75}},   {123, {12, 75}},
                      {131, {174, 189}}, {144, {174, 189}}, {141, {12, 189}},  {143, {7, 189}},
                      {138, {7, 16}},    {136, {7, 16}},    {139, {7, 16}},    {137, {7, 16}},
                      {135, {32, 18}},   {142, {14, 80}}};
    news.RememberPrompt(news.CurrentMonth());
    testing::gNewsSource = &news;
  }
  ~Scene() {
    if (effect != nullptr) Dispatch(effClose);
    testing::gNewsSource = nullptr;
  }

  void MakeEffect() { effect = (new AStereo(Host, testing::CreateTestEditor))->getAeffect(); }
  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                     void* ptr = nullptr) {
    const VstIntPtr result = effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    if (opcode == effClose) effect = nullptr;
    return result;
  }
  /// As a host opens the editor; a failure inside may leave it unopened.
  void Open() { Dispatch(effEditOpen, 0, 0, &gParent); }
  /// The next opening is the first of a new month.
  void NewMonth() {
    news.RememberPrompt(-1);
    WriteSettingInt(CompanyKey, news::kMonthValueName, news::MonthKey(1, 2000));
  }
  void Process(VstInt32 frames) {
    std::vector<float> left(static_cast<std::size_t>(frames), 0.5f);
    std::vector<float> right(static_cast<std::size_t>(frames), -0.25f);
    std::vector<float> outLeft(left.size()), outRight(left.size());
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    effect->processReplacing(effect, in, out, frames);
  }
  void Accumulate(VstInt32 frames) {
    std::vector<float> left(static_cast<std::size_t>(frames), 0.5f);
    std::vector<float> right(static_cast<std::size_t>(frames), -0.25f);
    std::vector<float> outLeft(left.size()), outRight(left.size());
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    effect->process(effect, in, out, frames);
  }
  /// A press and release of the left button at where.
  void Click(CPoint where) { Drag(where, where); }
  /// The left button pressed at from, moved to to and released there.
  void Drag(CPoint from, CPoint to) {
    testing::FakeWindow* window = system.lastWindow;
    window->Script({{kLButton, from}, {kLButton, to}, {0, to}});
    window->events.OnMouseDown(from);
  }
  /// The window asks for the whole of its contents.
  void Paint() {
    testing::RecordingSurface surface(system.log);
    system.lastWindow->events.OnPaint(surface, CRect(0, 0, 500, 200));
  }

  /// The bank as the effect gave it for a session.
  void SaveChunk() {
    void* data = nullptr;
    const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    chunk.assign(bytes, bytes + (size > 0 ? size : 0));
  }

  testing::TestSystem system;
  testing::TestNewsSource news;
  AEffect* effect = nullptr;
  std::vector<std::uint8_t> chunk;
};

/// Where the editor's controls are, in editor pixels.
constexpr CPoint kLogo{100, 20};
constexpr CPoint kBackPicture{20, 180};
constexpr CPoint kFrontPanelArrow{267, 10};
constexpr CPoint kBackPanelArrow{272, 10};
constexpr CPoint kKnobModeSwitch{374, 30};
constexpr CPoint kWidthKnob{61, 104};
constexpr CPoint kHere{90, 115};
constexpr CPoint kWebLink{100, 155};

/// A server on the loopback address with two lines of news.
const std::string& NewsServer() {
  static testing::LoopbackHttpServer server(
      testing::HttpReply(200,
                         "<textline kNormalFontBig, color=255,200,0>Hello</textline>\n"
                         "<textline movedown=20>World</textline>"));
  static const std::string address = server.Address();
  return address;
}

struct Operation {
  const char* what;
  /// Brings the scene to where the operation starts; no section fails here.
  std::function<void(Scene&)> prepare;
  std::function<void(Scene&)> run;
  Contexts contexts;
};

// The sections that building each face enters, and turning the editor over
// by a click.
const Contexts kFrontBuilt = {"FlipEditor::AddFrontViews", "StereoEditor::AddFrontSlidingPanel",
                              "StereoEditor::AddFrontViewsInner", "AStereo::ParameterChanged",
                              "StereoEditor::ApplyPendingValues"};
const Contexts kBackBuilt = {"FlipEditor::AddBackViews", "StereoEditor::AddBackSlidingPanel",
                             "FlipEditor::AddNewText", "CStaticText::CStaticText",
                             "StereoEditor::AddBackViewsInner"};

Contexts Plus(Contexts set, std::initializer_list<const char*> more) {
  for (const char* context : more) set.insert(context);
  return set;
}

const std::vector<Operation>& Operations() {
  const auto nothing = [](Scene&) {};
  const auto made = [](Scene& s) { s.MakeEffect(); };
  const auto open = [](Scene& s) {
    s.MakeEffect();
    s.Open();
  };
  const auto onTheBack = [](Scene& s) {
    s.MakeEffect();
    s.Open();
    s.Click(kLogo);
  };
  const auto prompting = [](Scene& s) {
    s.MakeEffect();
    s.NewMonth();
    s.Open();
  };
  static const std::vector<Operation> operations = {
      {"the host makes an effect",
       nothing,
       [](Scene& s) { s.MakeEffect(); },
       {"AStereo::Init", "FlipEditor::FlipEditor", "AStereo::ParameterChanged"}},
      {"the host processes the first block",
       made,
       [](Scene& s) { s.Process(64); },
       {"AStereo::processReplacing", "StereoProcessor::RebuildFilters"}},
      {"the host changes a parameter, then processes",
       [](Scene& s) {
         s.MakeEffect();
         s.Process(64);
       },
       [](Scene& s) {
         s.effect->setParameter(s.effect, kParamResolution, 0.2f);
         s.Process(64);
       },
       {"AStereo::ParameterChanged", "AStereo::processReplacing",
        "StereoProcessor::RebuildFilters"}},
      {"the host processes accumulating",
       [](Scene& s) {
         s.MakeEffect();
         s.Process(64);
       },
       [](Scene& s) { s.Accumulate(4); },
       {"AStereo::processReplacing"}},
      {"the host opens the editor", made, [](Scene& s) { s.Open(); },
       Plus(kFrontBuilt, {"FlipEditor::open"})},
      {"the host opens the editor in a new month: the news prompt",
       [](Scene& s) {
         s.MakeEffect();
         s.NewMonth();
       },
       [](Scene& s) { s.Open(); },
       Plus(kBackBuilt,
            {"FlipEditor::open", "AStereo::ParameterChanged", "StereoEditor::ApplyPendingValues"})},
      {"the window paints the front", open, [](Scene& s) { s.Paint(); }, {"CStaticBitmap::draw"}},
      {"the window paints the back",
       onTheBack,
       [](Scene& s) { s.Paint(); },
       {"CStaticBitmap::draw", "CStaticText::draw"}},
      {"the user opens the front's panel", open, [](Scene& s) { s.Click(kFrontPanelArrow); },
       Plus(kFrontBuilt, {"StereoEditor::valueChanged"})},
      {"the user turns the editor to the back", open, [](Scene& s) { s.Click(kLogo); },
       Plus(kBackBuilt, {"StereoEditor::valueChanged"})},
      {"the user turns the editor to the front", onTheBack, [](Scene& s) { s.Click(kBackPicture); },
       Plus(kFrontBuilt, {"StereoEditor::valueChanged"})},
      {"the user opens the back's panel", onTheBack, [](Scene& s) { s.Click(kBackPanelArrow); },
       Plus(kBackBuilt, {"StereoEditor::valueChanged"})},
      {"the user switches the knob mode",
       [](Scene& s) {
         s.MakeEffect();
         s.Open();
         s.Click(kLogo);
         s.Click(kBackPanelArrow);
       },
       [](Scene& s) { s.Click(kKnobModeSwitch); },
       {"StereoEditor::valueChanged"}},
      {"the user follows the web link",
       onTheBack,
       [](Scene& s) { s.Click(kWebLink); },
       {"StereoEditor::valueChanged"}},
      // The knob's mouse loop idles the editor, which shows the new value.
      {"the user drags the Width knob",
       open,
       [](Scene& s) {
         s.Drag(kWidthKnob, {kWidthKnob.h, kWidthKnob.v + 20});
       },
       {"StereoEditor::valueChanged", "AStereo::ParameterChanged",
        "StereoEditor::ApplyPendingValues"}},
      {"the host sets a parameter, the editor shows it",
       open,
       [](Scene& s) {
         s.effect->setParameter(s.effect, kParamWidth, 0.3f);
         s.Dispatch(effEditIdle);
       },
       {"AStereo::ParameterChanged", "StereoEditor::ApplyPendingValues"}},
      {"the host processes, the editor's meters show it",
       [](Scene& s) {
         s.MakeEffect();
         s.Open();
         s.Process(64);
         s.Dispatch(effEditIdle);
       },
       [](Scene& s) {
         s.Process(64);
         s.Dispatch(effEditIdle);
       },
       {"AStereo::processReplacing", "StereoEditor::DrainLevels"}},
      {"the user declines the news", prompting, [](Scene& s) { s.Click(kHere); },
       Plus(kBackBuilt, {"StereoEditor::valueChanged"})},
      {"the user asks for the news, which arrives",
       [](Scene& s) {
         s.news.server = NewsServer();
         s.MakeEffect();
         s.NewMonth();
         s.Open();
       },
       [](Scene& s) { s.Click(kBackPicture); },
       Plus(kBackBuilt, {"StereoEditor::valueChanged", "FlipEditor::ParseAndAddText"})},
      {"the host closes the editor",
       open,
       [](Scene& s) { s.Dispatch(effEditClose); },
       {"FlipEditor::close"}},
      {"the host saves the session",
       made,
       [](Scene& s) { s.SaveChunk(); },
       {"AStereo::getChunk"}},
      {"the host loads a session",
       [](Scene& s) {
         s.MakeEffect();
         s.SaveChunk();
       },
       [](Scene& s) {
         s.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(s.chunk.size()), s.chunk.data());
       },
       {"AStereo::setChunk", "AStereo::ParameterChanged"}},
      {"the host closes the effect",
       open,
       [](Scene& s) { s.Dispatch(effClose); },
       {"AStereo::Cleanup"}},
  };
  return operations;
}

/// Runs the operation on a fresh scene with the k-th section failing; false
/// once it entered fewer than k sections.
bool RunFailing(const Operation& operation, int k, Contexts& reported) {
  Scene scene;
  operation.prepare(scene);
  if (::testing::Test::HasFatalFailure()) return false;
  gEntered.clear();
  gHeard.clear();
  gFailAt = k;
  SetFaultHook(FailTheKthSection);
  operation.run(scene);
  SetFaultHook(nullptr);
  if (static_cast<int>(gEntered.size()) < k) {
    EXPECT_TRUE(gHeard.empty()) << "a failure that was not forced: " << gHeard.front();
    return false;
  }
  // The one failure is heard, under the name of the section that failed.
  EXPECT_EQ(gHeard, std::vector<std::string>{gEntered[static_cast<std::size_t>(k - 1)]})
      << "section " << k;
  reported.insert(gHeard.begin(), gHeard.end());
  return true;
}

TEST(ReportContexts, EachOperationReportsItsSectionsUnderTheirOwnNames) {
  SetReportSink(Hear);
  Contexts everyReported;
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.what);
    Contexts reported;
    constexpr int kMostSections = 1000;
    int k = 1;
    while (k <= kMostSections && RunFailing(operation, k, reported)) ++k;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_LE(k, kMostSections) << "the operation never ends";
    EXPECT_GT(k, 1) << "the operation entered no guarded section";
    EXPECT_EQ(reported, operation.contexts);
    everyReported.insert(reported.begin(), reported.end());
  }
  SetReportSink(nullptr);
  EXPECT_EQ(everyReported, kAllContexts) << "a guarded section that no operation reaches";
}

}  // namespace
}  // namespace panoravell

int main(int argc, char** argv) {
  // The report file and the settings go to a folder of the test's own.
#if defined(_WIN32)
  const std::string id = std::to_string(GetCurrentProcessId());
#else
  const std::string id = std::to_string(::getpid());
#endif
  const std::filesystem::path root =
      (std::filesystem::temp_directory_path() / ("panoravell-contexts-" + id)).make_preferred();
  std::filesystem::create_directories(root);
#if defined(_WIN32)
  SetEnvironmentVariableA("TMP", root.string().c_str());
  SetEnvironmentVariableA("TEMP", root.string().c_str());
#else
  setenv("TMPDIR", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
