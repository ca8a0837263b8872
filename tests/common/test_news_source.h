// The editor's news as tests want it: a month the test chooses, a server on
// the loopback address (by default one where nothing answers, so nothing is
// ever fetched from anywhere but this machine) and a memory of the last
// prompt of its own. Effects get editors on it through CreateTestEditor.
#pragma once

#include <new>
#include <string>

#include "editor/NewsUpdate.h"
#include "formats/vst2/Stereo.h"
#include "formats/vst2/Vst2Editor.h"

namespace panoravell::testing {

class TestNewsSource : public news::Source {
 public:
  std::int32_t CurrentMonth() const override { return news::MonthKey(month, year); }
  std::string Server() const override { return server; }

  int month = 6;
  int year = 2026;
  std::string server = "http://127.0.0.1:9";
};

/// The source the editors made by CreateTestEditor use; it outlives them.
inline TestNewsSource* gNewsSource = nullptr;

/// An AStereo editor factory: the product's editor on gNewsSource.
inline StereoEditorPort* CreateTestEditor(AStereo& effect) {
  return Vst2Editor::Create(effect, *gNewsSource);
}

}  // namespace panoravell::testing
