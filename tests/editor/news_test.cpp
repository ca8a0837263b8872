// The monthly news on the recording platform, with a private settings store,
// and a news source of the test's own: a date it chooses and a news server on
// the loopback address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/Markup.h"
#include "editor/NewsUpdate.h"
#include "editor/StereoEditor.h"
#include "formats/vst2/Stereo.h"
#include "formats/vst2/Vst2Editor.h"
#include "geometry_printers.h"
#include "loopback_http_server.h"
#include "support/PersistantStorage.h"
#include "test_news_source.h"
#include "test_platform.h"

namespace panoravell {
namespace {

using testing::HttpReply;
using testing::LoopbackHttpServer;
using testing::TestSystem;

std::filesystem::path gConfig;
int gParent = 0;

VstIntPtr PANORAVELL_CALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

const std::string kTwoLines =
    "<textline kNormalFontBig, kBoldFace, color=255,200,0>Hello</textline>\n"
    "<textline movedown=20>World</textline>";

class NewsTest : public ::testing::Test {
 protected:
  NewsTest() {
    system.bitmaps = {{130, {276, 189}}, {133, {276, 189}}, {122, {78, 4914}}, {117, {78, 780}},
                      {120, {12, 76}},   {121, {12, 76}},   {124, {12, 75}},   {123, {12, 75}},
                      {131, {174, 189}}, {144, {174, 189}}, {141, {12, 189}},  {143, {7, 189}},
                      {138, {7, 16}},    {136, {7, 16}},    {139, {7, 16}},    {137, {7, 16}},
                      {135, {32, 18}},   {142, {14, 80}}};
    std::filesystem::remove_all(gConfig);
    std::filesystem::create_directories(gConfig);
    testing::gNewsSource = &source;
    NewEditor();
  }
  ~NewsTest() override {
    effect.reset();
    testing::gNewsSource = nullptr;
  }

  /// As if no editor had ever shown the prompt, in this process or any other.
  void ForgetTheMonth() {
    std::filesystem::remove_all(gConfig);
    std::filesystem::create_directories(gConfig);
    source.RememberPrompt(-1);
  }

  void NewEditor() {
    effect.reset();
    effect = std::make_unique<AStereo>(Host, testing::CreateTestEditor);
    editor = &static_cast<Vst2Editor*>(effect->getEditor())->editor();
  }

  void Click(CPoint where) {
    testing::FakeWindow* window = system.lastWindow;
    window->Script({{kLButton, where}, {0, where}});
    window->events.OnMouseDown(where);
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (std::int32_t i = 0; i < editor->textLineCount(); ++i) {
      lines.push_back(editor->textLine(i)->getText());
    }
    return lines;
  }

  bool HasView(const CRect& rect) const {
    CEditorFrame* frame = editor->getFrame();
    for (std::int32_t i = 0; i < frame->getViewCount(); ++i) {
      if (frame->getView(i)->size() == rect) return true;
    }
    return false;
  }

  /// The query the server saw in the first line of the request.
  static std::string RequestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
  }

  TestSystem system;
  testing::TestNewsSource source;
  std::unique_ptr<AStereo> effect;
  StereoEditor* editor = nullptr;
};

TEST_F(NewsTest, FirstOpeningEverPromptsAndRemembersTheMonth) {
  editor->open(&gParent);
  EXPECT_FALSE(editor->frontShown());
  EXPECT_EQ(editor->backMode(), kBackNewsPrompt);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "Vorel Audio News Update", "This plugin is about to check for",
                "Vorel Audio news (which is very quick).", "Click [here] to not open a connection.",
                "Click anywhere else to continue."}));
  const std::int32_t tops[] = {44, 74, 89, 104, 119};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(editor->textLine(i)->size(), CRect(0, tops[i], 276, tops[i] + 20)) << i;
  }
  EXPECT_TRUE(HasView(CRect(85, 111, 107, 120))) << "the [here] area";
  EXPECT_FALSE(HasView(CRect(45, 145, 230, 165))) << "no link while prompting";
  std::int32_t stored = 0;
  ASSERT_TRUE(ReadSettingInt(CompanyKey, "RMD", stored));
  EXPECT_EQ(stored, news::MonthKey(6, 2026));

  // The same month again: straight to the front.
  editor->close();
  NewEditor();
  editor->open(&gParent);
  EXPECT_TRUE(editor->frontShown());
}

TEST_F(NewsTest, HereDeclinesWithoutAnyConnection) {
  LoopbackHttpServer server(HttpReply(200, kTwoLines));
  source.server = server.Address();
  editor->open(&gParent);
  Click({90, 115});
  EXPECT_EQ(editor->backMode(), kBackThanks);
  EXPECT_EQ(editor->textLineCount(), 5);
  EXPECT_EQ(server.Connections(), 0);
  // Anywhere else on the thank-you face turns to the front.
  Click({20, 180});
  EXPECT_TRUE(editor->frontShown());
}

TEST_F(NewsTest, RepliesAreShownOrRefused) {
  const std::string element = "<textline>x</textline>";
  const auto padded = [&](std::size_t size) {
    return element + std::string(size - element.size(), ' ');
  };
  const struct {
    const char* what;
    std::string reply;
    BackMode mode;
    std::int32_t lines;
  } cases[] = {
      {"two lines", HttpReply(200, kTwoLines), kBackNews, 2},
      {"10239 bytes", HttpReply(200, padded(10239)), kBackNews, 1},
      {"10240 bytes", HttpReply(200, padded(10240)), kBackThanks, 5},
      {"a web page", HttpReply(200, "<html>Not here</html>"), kBackThanks, 5},
      {"an error", HttpReply(404, kTwoLines), kBackThanks, 5},
      {"an empty reply", "", kBackThanks, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetTheMonth();
    NewEditor();
    LoopbackHttpServer server(c.reply);
    source.server = server.Address();
    editor->open(&gParent);
    Click({20, 180});
    EXPECT_FALSE(editor->frontShown());
    EXPECT_EQ(editor->backMode(), c.mode);
    EXPECT_EQ(editor->textLineCount(), c.lines);
    EXPECT_EQ(server.Connections(), 1);
    editor->close();
  }
}

TEST_F(NewsTest, TheRequestNamesTheProductAndTheNewsArea) {
  LoopbackHttpServer server(HttpReply(200, kTwoLines));
  const std::string address = server.Address();
  source.server = address;
  editor->open(&gParent);
  Click({20, 180});
  ASSERT_EQ(Lines(), (std::vector<std::string>{"Hello", "World"}));
  EXPECT_EQ(editor->textLine(0)->size(), CRect(0, 44, 276, 64));
  EXPECT_EQ(editor->textLine(0)->getTextColor(), (CColor{255, 200, 0, 0}));
  EXPECT_EQ(editor->textLine(1)->size(), CRect(0, 64, 276, 84));
  EXPECT_TRUE(HasView(CRect(45, 145, 230, 165))) << "the link is back";

  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0],
            "GET /info/info.php?id=Panoravell&version=2.2&scheme=1&height=131&ls=2&width=184"
            "&firsttime=1 HTTP/1.1\r\nHost: " +
                address.substr(std::string("http://").size()) +
                "\r\nUser-Agent: Microsoft-ATL-Native/7.00\r\n\r\n");

  // A new month prompts again; this editor never found the value missing.
  editor->close();
  NewEditor();
  source.month = 7;
  editor->open(&gParent);
  ASSERT_EQ(editor->backMode(), kBackNewsPrompt);
  Click({20, 180});
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_NE(RequestLine(server.Requests()[1]).find("&firsttime=0 "), std::string::npos);
}

// A plain-HTTP reply is anybody's to write: steps as far as an integer goes,
// down and up in turn, move each line by a bounded step.
TEST_F(NewsTest, StepsBeyondTheFaceAreBounded) {
  std::string markup;
  for (int i = 0; i < kMaxTextLines; ++i) {
    markup += i % 2 == 0 ? "<textline movedown=2147483647>x</textline>"
                         : "<textline movedown=-2147483648>x</textline>";
  }
  LoopbackHttpServer server(HttpReply(200, markup));
  source.server = server.Address();
  editor->open(&gParent);
  Click({20, 180});
  ASSERT_EQ(editor->textLineCount(), kMaxTextLines);
  for (std::int32_t i = 0; i < kMaxTextLines; ++i) {
    const std::int32_t top = i % 2 == 0 ? 29 + kMaxMoveDown : 29;
    EXPECT_EQ(editor->textLine(i)->size(), CRect(0, top, 276, top + 20)) << i;
  }
}

TEST_F(NewsTest, ClosedWhilePromptingTheFrontAnswersThePrompt) {
  LoopbackHttpServer server(HttpReply(200, kTwoLines));
  source.server = server.Address();
  editor->open(&gParent);
  editor->close();
  editor->open(&gParent);
  ASSERT_TRUE(editor->frontShown());
  Click({284, 180});  // the corner declines
  EXPECT_EQ(editor->backMode(), kBackThanks);
  EXPECT_TRUE(system.openedAddresses.empty());
  EXPECT_EQ(server.Connections(), 0);

  editor->close();
  ForgetTheMonth();
  NewEditor();
  editor->open(&gParent);
  editor->close();
  editor->open(&gParent);
  Click({100, 20});  // the logo fetches
  EXPECT_EQ(editor->backMode(), kBackNews);
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(NewsTest, AStoreThatCannotBeWrittenStillPromptsOnceAMonth) {
  std::filesystem::remove_all(gConfig);
  std::filesystem::create_directories(gConfig.parent_path());
  {
    std::FILE* blocker = std::fopen(gConfig.c_str(), "w");  // a file where the folder would be
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
  }
  const struct {
    int month;
    bool newEditor;
    bool prompt;
  } openings[] = {
      {6, false, true}, {6, false, false}, {6, true, false}, {7, false, true}, {7, true, false}};
  for (const auto& o : openings) {
    SCOPED_TRACE(::testing::Message()
                 << "month " << o.month << (o.newEditor ? ", new editor" : ""));
    source.month = o.month;
    if (o.newEditor) NewEditor();
    ASSERT_EQ(editor->open(&gParent), 1);
    EXPECT_EQ(editor->frontShown(), !o.prompt);
    if (o.prompt) {
      EXPECT_EQ(editor->backMode(), kBackNewsPrompt);
    }
    editor->close();
  }
  std::int32_t stored = 0;
  EXPECT_FALSE(ReadSettingInt(CompanyKey, "RMD", stored));
  std::filesystem::remove(gConfig);
}

TEST_F(NewsTest, AnOpeningWithoutAWindowShowsNothingAndKeepsTheMonth) {
  int notAWindow = 0;
  system.notAWindow = &notAWindow;
  const struct {
    const char* what;
    void* parent;
  } parents[] = {{"no parent", nullptr}, {"a parent that is no window", &notAWindow}};
  for (const auto& p : parents) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(editor->open(p.parent), 0);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_FALSE(editor->viewsReady());
    std::int32_t stored = 0;
    EXPECT_FALSE(ReadSettingInt(CompanyKey, "RMD", stored)) << "the month was used up";
    editor->idle();
    editor->close();
  }
  // The month's prompt is still there for the host's window.
  ASSERT_EQ(editor->open(&gParent), 1);
  EXPECT_EQ(editor->backMode(), kBackNewsPrompt);
  EXPECT_TRUE(editor->viewsReady());
}

// The built plug-in's news can be pointed at a server on this machine, and
// nowhere else.
TEST(NewsServer, TheVariableNamesOnlyALoopbackServerByNumber) {
  const struct {
    const char* value;
    const char* server;  // null: refused
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://127.0.0.1", "http://127.0.0.1:80"},
      {"http://[::1]:99", "http://[::1]:99"},
      {"http://localhost:8080", nullptr},
      {"http://127.0.0.2:8080", nullptr},
      {"http://127.0.0.1.example.com:8080", nullptr},
      {"http://news.vorelaudio.com", nullptr},
      {"http://10.0.0.1:80", nullptr},
      {"http://user@127.0.0.1:8080", nullptr},
      {"http://127.0.0.1:8080/info", nullptr},
      {"http://127.0.0.1:8080?x=1", nullptr},
      {"https://127.0.0.1:8080", nullptr},
      {"127.0.0.1:8080", nullptr},
      {"http://127.0.0.1:0", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    const std::optional<std::string> server = news::LoopbackServer(c.value);
    EXPECT_EQ(server.value_or("refused"), c.server != nullptr ? c.server : "refused");

    if (c.value != nullptr) {
      setenv(news::kServerVariable, c.value, 1);
    } else {
      unsetenv(news::kServerVariable);
    }
    EXPECT_EQ(news::ShippedSource().Server(),
              c.server != nullptr ? c.server : "http://news.vorelaudio.com");
  }
  unsetenv(news::kServerVariable);
}

}  // namespace
}  // namespace panoravell

int main(int argc, char** argv) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("panoravell-news-test-" + std::to_string(::getpid()));
  panoravell::gConfig = root / "config";
  setenv("XDG_CONFIG_HOME", panoravell::gConfig.c_str(), 1);
  setenv("TMPDIR", root.c_str(), 1);
  std::filesystem::create_directories(root);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
