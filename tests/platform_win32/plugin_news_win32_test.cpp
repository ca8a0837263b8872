// The monthly news as a Windows host meets it: the plug-in DLL, its news
// server set to one of the test's own on the loopback address through
// PANORAVELL_NEWS_SERVER, driven with injected input and checked on screen
// against the artwork in the DLL. The month the prompt was last shown lives
// in the registry of the Wine prefix; the test removes it before and after,
// and writes a month long past for a new month. The DLL remembers a prompt for
// the rest of the process, so each test runs in a process of its own. Needs a
// display for Wine's window driver; skipped without one. The DLL's path is the
// first argument.

// The server's header goes first: Winsock 2 before windows.h.
#include "loopback_http_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/NewsUpdate.h"
#include "plugin_host_win32.h"
#include "support/PersistantStorage.h"

namespace {

using namespace panoravell::testing;

// The faces with the panel closed: each picture and its panel's strip.
constexpr int kBackWidth = 283;

// Where the test clicks, in editor pixels: the prompt's "[here]".
constexpr POINT kHere{96, 115};

// The news the server hands out, and the colour its line asks for.
constexpr char kNews[] = "<textline kNormalFontBig, color=255,200,0>News</textline>";
constexpr std::uint32_t kNewsColour = 0xffc800;

// The lines of text on the back, and the web link below them, which the
// thank-you text and the news have and the prompt has not.
constexpr Area kTextLines{0, 44, 276, 145};
constexpr Area kWebLink{45, 145, 230, 165};

const std::string kSettingsKey = std::string("SOFTWARE\\") + panoravell::CompanyKey;

// The month of the last prompt as the registry holds it under root.
std::optional<std::int32_t> StoredMonth(HKEY root) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueA(root, kSettingsKey.c_str(), panoravell::news::kMonthValueName, RRF_RT_REG_DWORD,
                   nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// The store reads the user's value first and the machine's after it.
void ForgetMonth() {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteKeyValueA(root, kSettingsKey.c_str(), panoravell::news::kMonthValueName);
  }
}

// As if the prompt had last been shown in the given month.
void StoreMonth(std::int32_t month) {
  const DWORD value = static_cast<DWORD>(month);
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kSettingsKey.c_str(),
                            panoravell::news::kMonthValueName, REG_DWORD, &value, sizeof value),
            ERROR_SUCCESS);
}

// Points the DLL's news at server; the variable is read at each fetch.
void SetNewsServer(const std::string& server) {
  const std::string assignment = std::string(panoravell::news::kServerVariable) + "=" + server;
  _putenv(assignment.c_str());
}

// How many pixels of the area pass the test; -1 when the window does not
// cover the area.
int Count(const Pixels& shown, const Area& a, const std::function<bool(int, int)>& test) {
  if (a.right > shown.width || a.bottom > shown.height) return -1;
  int count = 0;
  for (int y = a.top; y < a.bottom; ++y) {
    for (int x = a.left; x < a.right; ++x) count += test(x, y) ? 1 : 0;
  }
  return count;
}

// What the editor can show in this test.
enum class Face { kFront, kPrompt, kThanks, kNews };

const char* Name(Face face) {
  switch (face) {
    case Face::kFront: return "the front";
    case Face::kPrompt: return "the news prompt";
    case Face::kThanks: return "the thank-you text";
    case Face::kNews: return "the news";
  }
  return "?";
}

class PluginNews : public PluginHostTest {
 protected:
  void SetUp() override {
    PluginHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(server_.Address().rfind("http://127.0.0.1:", 0) == 0) << "no loopback server";
    SetNewsServer(server_.Address());
    // The DLL the host loaded, for its artwork.
    const HMODULE module = ModuleOf(effect_);
    ASSERT_NE(module, nullptr);
    front_ = Artwork(module, kFrontId);
    back_ = Artwork(module, kBackId);
    ASSERT_FALSE(front_.rgb.empty() || back_.rgb.empty()) << "a face is missing from the DLL";
    ForgetMonth();
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      ASSERT_EQ(StoredMonth(root), std::nullopt) << "the last month could not be removed";
    }
  }

  void TearDown() override {
    PluginHostTest::TearDown();
    SetNewsServer("");
    ForgetMonth();
  }

  // Empty when the editor's window shows the face, otherwise what is wrong.
  std::string Mismatch(Face face) {
    const Pixels shown = Capture(child_);
    const bool onFront = face == Face::kFront;
    const int wantWidth = onFront ? kClosedFrontWidth : kBackWidth;
    if (shown.width != wantWidth) return "the window is " + std::to_string(shown.width) + " wide";
    const std::string why = onFront ? PictureMismatch(shown, front_, {}, kFrontClear)
                                    : PictureMismatch(shown, back_, {}, kBackClear);
    if (!why.empty() || onFront) return why;
    // On the back: the text drawn over the picture, and the news' colour.
    const auto ink = [&](int x, int y) { return shown.at(x, y) != back_.at(x, y); };
    const int text = Count(shown, kTextLines, ink);
    const int link = Count(shown, kWebLink, ink);
    const int news =
        Count(shown, kTextLines, [&](int x, int y) { return shown.at(x, y) == kNewsColour; });
    const bool wantLink = face != Face::kPrompt;
    const bool wantNews = face == Face::kNews;
    if (text <= 0 || (link > 0) != wantLink || (news > 0) != wantNews) {
      return "text " + std::to_string(text) + ", link " + std::to_string(link) + ", news colour " +
             std::to_string(news) + " pixels";
    }
    return {};
  }

  // Waits until the editor shows the face; empty then, else what it showed last.
  std::string WaitFor(Face face) {
    std::string why;
    IdleUntil([&] {
      why = Mismatch(face);
      return why.empty();
    });
    return why.empty() ? why : std::string(Name(face)) + " never showed: " + why;
  }

  // A click that holds the button down until the editor shows the face.
  std::string Click(POINT where, Face face) {
    std::string why;
    PluginHostTest::Click(where, [&] {
      why = Mismatch(face);
      return why.empty();
    });
    return why.empty() ? why : std::string(Name(face)) + " never showed: " + why;
  }

  LoopbackHttpServer server_{HttpReply(200, kNews)};
  Pixels front_;
  Pixels back_;
};

TEST_F(PluginNews, TheFirstOpeningOfTheMonthPromptsAndHereDeclinesWithoutAConnection) {
  // The first opening ever: the prompt on the back, the month remembered.
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(WaitFor(Face::kPrompt), "");
  EXPECT_EQ(StoredMonth(HKEY_CURRENT_USER), panoravell::news::CurrentMonthKey());

  // "[here]" declines without a connection; the back picture then turns it over.
  EXPECT_EQ(Click(kHere, Face::kThanks), "");
  EXPECT_EQ(server_.Connections(), 0) << "declining opened a connection";
  EXPECT_EQ(Click(kBackClick, Face::kFront), "");
  Close();

  // The same month, another instance: the front at once.
  ASSERT_NO_FATAL_FAILURE(NewEffect());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(WaitFor(Face::kFront), "");
  EXPECT_EQ(server_.Connections(), 0);
}

TEST_F(PluginNews, ANewMonthPromptsAgainAndGoingOnFetchesOnce) {
  ASSERT_NO_FATAL_FAILURE(StoreMonth(panoravell::news::MonthKey(1, 2000)));
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(WaitFor(Face::kPrompt), "");
  EXPECT_EQ(StoredMonth(HKEY_CURRENT_USER), panoravell::news::CurrentMonthKey());
  EXPECT_EQ(server_.Connections(), 0);
  EXPECT_EQ(Click(kBackClick, Face::kNews), "");
  const std::vector<std::string> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "GET /info/info.php?id=Panoravell&version=2.2&scheme=1&height=131&ls=2&width=184"
            "&firsttime=0 HTTP/1.1\r\n"
            "Host: " +
                server_.Address().substr(std::string("http://").size()) +
                "\r\n"
                "User-Agent: Microsoft-ATL-Native/7.00\r\n\r\n");

  // The news stays up until the user turns the editor over.
  for (int i = 0; i < 20; ++i) IdleOnce();
  EXPECT_EQ(Mismatch(Face::kNews), "");
  EXPECT_EQ(server_.Connections(), 1);
}

}  // namespace

int main(int argc, char** argv) { return panoravell::testing::RunWithPlugin(argc, argv); }
