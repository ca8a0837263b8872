// The LV2 edition's editor: the product's editor embedded in the host's
// window (ui:parent), driven by the host's idle calls, reaching the plug-in
// only through its ports, as LV2 wants, so that a host may run the editor
// apart from the signal path. Parameter ports carry the units users see;
// the editor works in the normalised values, as in the VST 2.x edition.
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "core/Assert.h"
#include "dsp/StereoParameters.h"
#include "editor/EditorHost.h"
#include "editor/StereoEditor.h"
#include "formats/lv2/Lv2Identity.h"

namespace panoravell::lv2 {
namespace {

/// The host calls everything here on its user-interface thread.
class Lv2Editor final : public EditorHost {
 public:
  Lv2Editor(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Resize* resize,
            const LV2UI_Touch* touch)
      : editor_(this), write_(write), controller_(controller), resize_(resize), touch_(touch) {
    // Until the host sends the ports' values: those of a fresh instance.
    for (int i = 0; i < kNumParams; ++i) values_[i] = FactoryProgram(0).values[i];
  }
  ~Lv2Editor() override { editor_.close(); }

  /// Opens the editor in the host's window; the widget is the editor's own.
  bool Open(void* parent, LV2UI_Widget* widget) {
    if (editor_.open(parent) != 1 || editor_.getFrame() == nullptr ||
        editor_.getFrame()->window() == nullptr) {
      return false;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(editor_.getFrame()->window()->Handle());
    const CRect& size = editor_.getRect();
    if (resize_ != nullptr) resize_->ui_resize(resize_->handle, size.width(), size.height());
    return true;
  }

  void PortEvent(std::uint32_t port, float value) {
    if (port >= kFirstParameter && port < kPeakLeft) {
      const int index = static_cast<int>(port - kFirstParameter);
      values_[index] = NormalisedFromUser(index, value);
      editor_.setParameter(index, values_[index]);
    } else if (port == kPeakLeft || port == kPeakRight) {
      peaks_[port - kPeakLeft] = value;
      peaksArrived_ = true;
    }
  }

  /// The meters get the peaks that arrived since the last call, with the
  /// time that passed; 0 while the editor stays open.
  int Idle() {
    if (peaksArrived_) {
      const auto now = std::chrono::steady_clock::now();
      const float seconds =
          lastPeaks_ ? std::chrono::duration<float>(now - *lastPeaks_).count() : 0.0f;
      lastPeaks_ = now;
      peaksArrived_ = false;
      if (editor_.ViewsReady()) editor_.SetOutputLevels(peaks_[0], peaks_[1], seconds);
    }
    editor_.idle();
    return 0;
  }

  float GetParameter(std::int32_t index) override {
    return index >= 0 && index < kNumParams ? values_[index] : 0.0f;
  }
  void ChangeParameter(std::int32_t index, float value) override {
    if (index < 0 || index >= kNumParams) return;
    values_[index] = value;
    const float user = UserFromNormalised(index, value);
    write_(controller_, kFirstParameter + static_cast<std::uint32_t>(index), sizeof user, 0, &user);
  }
  void RefreshValues() override {
    for (int i = 0; i < kNumParams; ++i) editor_.setParameter(i, values_[i]);
  }
  void BeginEdit(std::int32_t tag) override { Touch(tag, true); }
  void EndEdit(std::int32_t tag) override { Touch(tag, false); }
  bool ResizeWindow(std::int32_t width, std::int32_t height, bool) override {
    return resize_ != nullptr && resize_->ui_resize(resize_->handle, width, height) == 0;
  }
  void HostIdle() override {}

 private:
  void Touch(std::int32_t tag, bool grabbed) {
    if (touch_ == nullptr || tag < 0 || tag >= kNumParams) return;
    touch_->touch(touch_->handle, kFirstParameter + static_cast<std::uint32_t>(tag), grabbed);
  }

  StereoEditor editor_;
  LV2UI_Write_Function write_;
  LV2UI_Controller controller_;
  const LV2UI_Resize* resize_;
  const LV2UI_Touch* touch_;
  /// The parameters as the ports last showed them, normalised.
  float values_[kNumParams] = {};
  float peaks_[2] = {};
  bool peaksArrived_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastPeaks_;
};

const void* Feature(const LV2_Feature* const* features, const char* uri) {
  for (; features != nullptr && *features != nullptr; ++features) {
    if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
  }
  return nullptr;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
  Lv2Editor* editor = nullptr;
  Guarded("Lv2Ui::instantiate", [&] {
    // Only embedded: without the host's window there is nowhere to be.
    void* parent = const_cast<void*>(Feature(features, LV2_UI__parent));
    if (parent == nullptr || write == nullptr || widget == nullptr) return;
    editor = new (std::nothrow) Lv2Editor(
        write, controller, static_cast<const LV2UI_Resize*>(Feature(features, LV2_UI__resize)),
        static_cast<const LV2UI_Touch*>(Feature(features, LV2_UI__touch)));
    if (editor != nullptr && !editor->Open(parent, widget)) {
      delete editor;
      editor = nullptr;
    }
  });
  return editor;
}

void Cleanup(LV2UI_Handle handle) {
  Guarded("Lv2Ui::cleanup", [&] { delete static_cast<Lv2Editor*>(handle); });
}

void PortEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
  // Control ports only: one float each.
  if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
  float value;
  std::memcpy(&value, buffer, sizeof value);
  static_cast<Lv2Editor*>(handle)->PortEvent(port, value);
}

int Idle(LV2UI_Handle handle) {
  int closed = 0;
  Guarded("Lv2Ui::idle", [&] { closed = static_cast<Lv2Editor*>(handle)->Idle(); });
  return closed;
}

const LV2UI_Idle_Interface kIdle = {Idle};

const void* ExtensionData(const char* uri) {
  return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, Instantiate, Cleanup, PortEvent, ExtensionData};

}  // namespace
}  // namespace panoravell::lv2

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(
    std::uint32_t index) {
  return index == 0 ? &panoravell::lv2::kDescriptor : nullptr;
}
