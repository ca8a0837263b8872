// The drop target driven with data objects of the test's own, as OLE would.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/gdi_win32.h"

namespace panoravell::platform::win32 {
namespace {

// Offers plain text, a file list, both or neither.
class Data final : public IDataObject {
 public:
  bool hasText = false;
  std::string text;
  std::vector<std::string> files;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    if (format->cfFormat == CF_TEXT && hasText) return S_OK;
    if (format->cfFormat == CF_HDROP && !files.empty()) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    std::string bytes;
    if (format->cfFormat == CF_TEXT) {
      bytes = text + '\0';
    } else {
      DROPFILES header{};
      header.pFiles = sizeof header;
      bytes.assign(reinterpret_cast<const char*>(&header), sizeof header);
      for (const std::string& f : files) bytes += f + '\0';
      bytes += '\0';
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    *medium = STGMEDIUM{};
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

struct Drop {
  std::int32_t type;
  std::int32_t count;
  std::vector<std::string> items;
  CPoint where;
};

class Recorder : public WindowEvents {
 public:
  std::vector<Drop> drops;
  void OnPaint(Surface&, const CRect&) override {}
  void OnMouseDown(CPoint) override {}
  void OnMouseMove(CPoint) override {}
  bool OnWheel(CPoint, float) override { return false; }
  CursorKind CurrentCursor() override { return CursorKind::kArrow; }
  bool OnDrop(void** data, std::int32_t count, std::int32_t type, CPoint where) override {
    Drop drop{type, count, {}, where};
    const int items = type == 0 ? count : 1;
    for (int i = 0; i < items; ++i) drop.items.emplace_back(static_cast<const char*>(data[i]));
    drops.push_back(drop);
    return true;
  }
  void OnDestroyed() override {}
};

class DropTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    target_ = CreateDropTarget(nullptr, events_);
  }
  void TearDown() override {
    target_->Release();
    OleUninitialize();
  }

  DWORD Enter(Data& data, DWORD keys) {
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target_->DragEnter(&data, keys, POINTL{0, 0}, &effect), S_OK);
    return effect;
  }
  void DropAt(Data& data, LONG x, LONG y) {
    DWORD effect = DROPEFFECT_COPY;
    Enter(data, 0);
    EXPECT_EQ(target_->Drop(&data, 0, POINTL{x, y}, &effect), S_OK);
  }

  Recorder events_;
  IDropTarget* target_ = nullptr;
};

TEST_F(DropTargetTest, AcceptsTextAndFilesOnly) {
  const struct {
    bool text;
    bool files;
    DWORD keys;
    DWORD effect;
  } cases[] = {
      {false, false, 0, DROPEFFECT_NONE},          {true, false, 0, DROPEFFECT_MOVE},
      {false, true, 0, DROPEFFECT_MOVE},           {false, true, MK_CONTROL, DROPEFFECT_COPY},
      {false, false, MK_CONTROL, DROPEFFECT_NONE},
  };
  for (const auto& c : cases) {
    Data data;
    data.hasText = c.text;
    if (c.files) data.files = {"C:\\a.wav"};
    EXPECT_EQ(Enter(data, c.keys), c.effect) << c.text << c.files << c.keys;
  }
}

TEST_F(DropTargetTest, TextArrivesAsOneItemWithTheBlockSize) {
  Data data;
  data.hasText = true;
  data.text = "Panoravell";
  DropAt(data, 12, 34);
  ASSERT_EQ(events_.drops.size(), 1u);
  EXPECT_EQ(events_.drops[0].type, 1);
  EXPECT_GE(events_.drops[0].count, 11);
  EXPECT_EQ(events_.drops[0].items, std::vector<std::string>{"Panoravell"});
  EXPECT_EQ(events_.drops[0].where, CPoint(12, 34));
}

// A shortcut is replaced by the short path of its target; one that cannot be
// read keeps its own name.
TEST_F(DropTargetTest, FilesArriveWithShortcutsResolved) {
  char folder[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
  const std::string target = std::string(folder) + "panoravell drop target.wav";
  const std::string shortcut = std::string(folder) + "panoravell drop.LNK";
  CloseHandle(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  link->SetPath(target.c_str());
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, shortcut.c_str(), -1, wide, MAX_PATH);
  ASSERT_EQ(file->Save(wide, TRUE), S_OK);
  file->Release();
  link->Release();
  char shortTarget[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(target.c_str(), shortTarget, MAX_PATH), 0u);

  Data data;
  data.files = {"C:\\plain.wav", shortcut, "C:\\nowhere\\broken.lnk"};
  DropAt(data, 5, 6);
  ASSERT_EQ(events_.drops.size(), 1u);
  const Drop& drop = events_.drops[0];
  EXPECT_EQ(drop.type, 0);
  EXPECT_EQ(drop.count, 3);
  ASSERT_EQ(drop.items.size(), 3u);
  EXPECT_EQ(drop.items[0], "C:\\plain.wav");
  // Windows hands back the short form; Wine the long one. Either names the target.
  char delivered[MAX_PATH] = {};
  GetShortPathNameA(drop.items[1].c_str(), delivered, MAX_PATH);
  EXPECT_STREQ(delivered, shortTarget) << drop.items[1];
  EXPECT_EQ(drop.items[2], "C:\\nowhere\\broken.lnk");
  EXPECT_EQ(drop.where, CPoint(5, 6));
  DeleteFileA(shortcut.c_str());
  DeleteFileA(target.c_str());
}

}  // namespace
}  // namespace panoravell::platform::win32
