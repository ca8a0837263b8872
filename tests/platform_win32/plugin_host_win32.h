// A Windows host for the plug-in DLL in the tests: the DLL loaded once for the
// run through its entry, a host callback that fits the host's window to the
// editor and logs what the plug-in asks of it, the faces in the DLL's
// artwork, and a fixture that makes effects and opens, idles and closes their
// editors as a host does.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor_window_win32.h"
#include "host/PluginLoader.h"

namespace panoravell::testing {

// The faces' size.
constexpr int kFaceWidth = 276;
constexpr int kFaceHeight = 189;
// The front with the closed panel's strip beside it.
constexpr int kClosedFrontWidth = 288;

// The DLL as the host loaded it, for the whole run.
inline std::unique_ptr<host::PluginModule> gModule;

// The copy of the DLL that made the effect.
inline HMODULE ModuleOf(const AEffect* effect) {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(effect->dispatcher), &module);
  return module;
}

// What the plug-in asked of the host, in order.
struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
};

struct HostLog {
  std::vector<HostCall> calls;
  // Between a beginEdit and its endEdit.
  bool editing = false;
  // What the host does when the plug-in asks for an idle call; nothing if empty.
  std::function<void()> idle;
};
inline HostLog gHost;

inline VstIntPtr PANORAVELL_CALLBACK HostCallback(AEffect*, VstInt32 opcode, VstInt32 index,
                                                  VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterCanDo:
      return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0;
    case audioMasterSizeWindow:
      gHost.calls.push_back({opcode, index, value, opt});
      // As a host does: its window takes the editor's new size.
      SetWindowPos(HostWindow(), nullptr, 0, 0, index, static_cast<int>(value),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 1;
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      gHost.editing = opcode == audioMasterBeginEdit;
      gHost.calls.push_back({opcode, index, value, opt});
      return 1;
    case audioMasterAutomate: gHost.calls.push_back({opcode, index, value, opt}); return 0;
    case audioMasterIdle:
      if (gHost.idle) gHost.idle();
      return 0;
    default: return 0;
  }
}

inline std::vector<HostCall> CallsOf(VstInt32 opcode) {
  std::vector<HostCall> found;
  for (const HostCall& call : gHost.calls) {
    if (call.opcode == opcode) found.push_back(call);
  }
  return found;
}

// An effect of the DLL, effect_, and its editor in the host's window.
class PluginHostTest : public EditorWindowTest {
 protected:
  void SetUp() override {
    if (HostWindow() == nullptr) GTEST_SKIP() << "no window: Wine needs a display";
    ASSERT_NE(gModule, nullptr) << "the DLL did not load";
    gHost.calls.clear();
    Park();
    ASSERT_NO_FATAL_FAILURE(NewEffect());
  }

  void TearDown() override {
    ReleaseButton();
    CloseEffect();
    Pump();
    if (HostWindow() != nullptr) {
      EXPECT_EQ(GetWindow(HostWindow(), GW_CHILD), nullptr) << "the editor left a window behind";
    }
  }

  void IdleEditor() override {
    if (open_) Dispatch(effEditIdle);
  }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }

  void CloseEffect() {
    if (effect_ == nullptr) return;
    if (open_) Close();
    Dispatch(effClose);
    effect_ = nullptr;
  }

  // Another instance of the plug-in, as a host adds one.
  void NewEffect() {
    CloseEffect();
    effect_ = gModule->CreateEffect(HostCallback);
    ASSERT_NE(effect_, nullptr);
  }

  // The editor's rectangle as the host asks for it; empty without one.
  SIZE EditorRect() {
    ERect* rect = nullptr;
    if (Dispatch(effEditGetRect, 0, 0, &rect) != 1 || rect == nullptr) return SIZE{};
    return SIZE{rect->right - rect->left, rect->bottom - rect->top};
  }

  // As a host opens an editor: its window fitted to the editor's rectangle,
  // then handed over.
  void Open() {
    const SIZE size = EditorRect();
    ASSERT_TRUE(size.cx > 0 && size.cy > 0) << "the editor has no rectangle";
    SetWindowPos(HostWindow(), nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const VstIntPtr opened = Dispatch(effEditOpen, 0, 0, HostWindow());
    open_ = true;
    child_ = GetWindow(HostWindow(), GW_CHILD);
    ASSERT_EQ(opened, 1);
    ASSERT_NE(child_, nullptr) << "no editor window inside the host's";
  }

  void Close() {
    Dispatch(effEditClose);
    open_ = false;
    child_ = nullptr;
  }

  AEffect* effect_ = nullptr;
  bool open_ = false;
};

// A test's main: the DLL named by the first argument loaded for the run.
inline int RunWithPlugin(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) return 2;
  std::string error;
  gModule = host::LoadPluginModule(argv[1], error);
  if (gModule == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
  const int result = RUN_ALL_TESTS();
  gModule.reset();
  return result;
}

}  // namespace panoravell::testing
