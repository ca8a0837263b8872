// The CLAP edition's editor as a Windows CLAP host shows it, under Wine: the
// built .clap's gui extension embedding the editor in the host's window, the
// host's timer idling it while the host's message loop runs, and the faces
// of the DLL's artwork on the screen. Wine's window driver needs an X display:
// without one the test skips.
//
//   clap_gui_win32_test CLAP_MODULE
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "clap_gui_host.h"
#include "editor/NewsUpdate.h"
#include "editor_window_win32.h"
#include "host/ClapHost.h"
#include "support/PersistantStorage.h"

namespace {

using namespace panoravell::testing;

std::unique_ptr<panoravell::host::ClapLibrary> gLibrary;

class ClapGuiWin32 : public EditorWindowTest {
 protected:
  void SetUp() override {
    if (HostWindow() == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    ASSERT_NE(gLibrary, nullptr);
    // The editor opens on its front: this month's news prompt was shown.
    panoravell::WriteSettingInt(panoravell::CompanyKey, panoravell::news::kMonthValueName,
                                panoravell::news::CurrentMonthKey());
    Park();
    host_ = std::make_unique<ClapGuiHost>(gLibrary->Factory());
    ASSERT_NE(host_->plugin(), nullptr);
    ASSERT_NE(host_->gui, nullptr);
    // As a host does: its window takes the size the editor asks for.
    host_->onResize = [](std::uint32_t width, std::uint32_t height) {
      return SetWindowPos(HostWindow(), nullptr, 0, 0, static_cast<int>(width),
                          static_cast<int>(height),
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
    };
    // The artwork, read from the very copy of the DLL that the host loaded.
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(host_->plugin()->process), &module_);
    for (const int id : {kFrontId, kBackId}) {
      ASSERT_FALSE(Artwork(module_, id).rgb.empty()) << "bitmap " << id << " is not in the DLL";
    }
  }

  void TearDown() override {
    ReleaseButton();
    if (host_ != nullptr && host_->gui != nullptr) host_->gui->destroy(host_->plugin());
    host_.reset();
    Pump();
  }

  void IdleEditor() override { host_->FireTimers(); }

  std::string FaceMismatch(int id, std::span<const Area> areas) {
    return PictureMismatch(Capture(child_), Artwork(module_, id), POINT{0, 0}, areas);
  }

  std::unique_ptr<ClapGuiHost> host_;
  HMODULE module_ = nullptr;
};

TEST_F(ClapGuiWin32, EmbedsInTheHostWindowAndAnswersThePointer) {
  const clap_plugin_t* plugin = host_->plugin();
  const clap_plugin_gui_t& gui = *host_->gui;
  EXPECT_TRUE(gui.is_api_supported(plugin, CLAP_WINDOW_API_WIN32, false));
  EXPECT_FALSE(gui.is_api_supported(plugin, CLAP_WINDOW_API_WIN32, true)) << "floating";
  EXPECT_FALSE(gui.is_api_supported(plugin, CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(gui.create(plugin, CLAP_WINDOW_API_WIN32, false));
  ASSERT_EQ(host_->timers.size(), 1u);

  std::uint32_t width = 0, height = 0;
  ASSERT_TRUE(gui.get_size(plugin, &width, &height));
  SetWindowPos(HostWindow(), nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_WIN32;
  window.win32 = HostWindow();
  ASSERT_TRUE(gui.set_parent(plugin, &window));
  ASSERT_TRUE(gui.show(plugin));
  child_ = GetWindow(HostWindow(), GW_CHILD);
  ASSERT_NE(child_, nullptr) << "no editor window inside the host's";

  // The front with the closed panel's strip, the host's window fitted to it.
  EXPECT_TRUE(IdleUntil([&] { return FaceMismatch(kFrontId, kFrontClear).empty(); }))
      << FaceMismatch(kFrontId, kFrontClear);
  ASSERT_TRUE(gui.get_size(plugin, &width, &height));
  EXPECT_EQ(width, 288u);
  EXPECT_EQ(height, 189u);
  ASSERT_FALSE(host_->resizes.empty());
  EXPECT_EQ(host_->resizes.back(), std::make_pair(288u, 189u));
  RECT client{};
  GetClientRect(child_, &client);
  EXPECT_EQ(client.right, 288);
  EXPECT_EQ(client.bottom, 189);

  // The logo turns the editor over, the back picture turns it back.
  EXPECT_TRUE(Click(kLogo, [&] { return FaceMismatch(kBackId, kBackClear).empty(); }))
      << FaceMismatch(kBackId, kBackClear);
  EXPECT_TRUE(Click(kBackClick, [&] { return FaceMismatch(kFrontId, kFrontClear).empty(); }))
      << FaceMismatch(kFrontId, kFrontClear);

  gui.destroy(plugin);
  child_ = nullptr;
  Pump();
  EXPECT_EQ(GetWindow(HostWindow(), GW_CHILD), nullptr) << "the editor left its window behind";
  EXPECT_TRUE(host_->timers.empty()) << "the timer was not handed back";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLAP_MODULE\n", argv[0]);
    return 2;
  }
  std::string error;
  gLibrary = panoravell::host::ClapLibrary::Open(argv[1], error);
  if (gLibrary == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
  const int result = RUN_ALL_TESTS();
  gLibrary.reset();
  return result;
}
