// Files and text dragged onto the editor, through OLE drag and drop.
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <vector>

#include "platform/win32/gdi_win32.h"

namespace panoravell::platform::win32 {
namespace {

constexpr int kNameBytes = 1024;

FORMATETC Format(CLIPFORMAT format) {
  return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool EndsInLnk(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && lstrcmpiA(dot, ".lnk") == 0;
}

// A shortcut becomes the file it points to; one that cannot be resolved
// keeps its own name.
void ResolveShortcut(HWND window, char (&name)[kNameBytes]) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    WCHAR wide[kNameBytes];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kNameBytes) > 0 &&
        SUCCEEDED(file->Load(wide, STGM_READ)) &&
        // No dialog while the user drops; give up on a missing target after 500 ms.
        SUCCEEDED(link->Resolve(window, MAKELONG(SLR_NO_UI, 500)))) {
      char target[kNameBytes] = {};
      WIN32_FIND_DATAA found{};
      if (link->GetPath(target, kNameBytes, &found, SLGP_SHORTPATH) == S_OK && target[0] != 0) {
        std::memcpy(name, target, kNameBytes);
      }
    }
    file->Release();
  }
  link->Release();
}

class DropTarget final : public IDropTarget {
 public:
  DropTarget(HWND window, WindowEvents& events) : window_(window), events_(events) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL where,
                                      DWORD* effect) override {
    FORMATETC text = Format(CF_TEXT);
    FORMATETC files = Format(CF_HDROP);
    accept_ = data != nullptr &&
              (data->QueryGetData(&text) == S_OK || data->QueryGetData(&files) == S_OK);
    return DragOver(keys, where, effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL, DWORD* effect) override {
    if (effect != nullptr) {
      *effect = !accept_                   ? DROPEFFECT_NONE
                : (keys & MK_CONTROL) != 0 ? DROPEFFECT_COPY
                                           : DROPEFFECT_MOVE;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }

  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
    if (data != nullptr) {
      RECT origin{};
      GetWindowRect(window_, &origin);
      const CPoint where(at.x - origin.left, at.y - origin.top);
      DropText(data, where);
      DropFiles(data, where);
    }
    if (effect != nullptr && !accept_) *effect = DROPEFFECT_NONE;
    DragLeave();
    return S_OK;
  }

 private:
  ~DropTarget() = default;

  void DropText(IDataObject* data, CPoint where) {
    FORMATETC format = Format(CF_TEXT);
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK) return;
    void* text = GlobalLock(medium.hGlobal);
    const SIZE_T size = GlobalSize(medium.hGlobal);
    if (text != nullptr && size != 0) {
      events_.OnDrop(&text, static_cast<std::int32_t>(size), 1, where);
    }
    if (text != nullptr) GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
  }

  void DropFiles(IDataObject* data, CPoint where) {
    FORMATETC format = Format(CF_HDROP);
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK) return;
    auto* drop = static_cast<HDROP>(medium.hGlobal);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::vector<char>> names;
    for (UINT i = 0; i < count; ++i) {
      char name[kNameBytes] = {};
      // A name that cannot be read is left out.
      if (DragQueryFileA(drop, i, name, kNameBytes) == 0) continue;
      if (EndsInLnk(name)) ResolveShortcut(window_, name);
      names.emplace_back(name, name + kNameBytes);
    }
    if (!names.empty()) {
      std::vector<void*> pointers;
      for (auto& name : names) pointers.push_back(name.data());
      events_.OnDrop(pointers.data(), static_cast<std::int32_t>(pointers.size()), 0, where);
    }
    ReleaseStgMedium(&medium);
  }

  ULONG references_ = 1;
  bool accept_ = false;
  HWND window_;
  WindowEvents& events_;
};

}  // namespace

IDropTarget* CreateDropTarget(HWND window, WindowEvents& events) {
  return new DropTarget(window, events);
}

IDropTarget* RegisterDropTarget(HWND window, WindowEvents& events) {
  IDropTarget* target = CreateDropTarget(window, events);
  if (RegisterDragDrop(window, target) != S_OK) {
    target->Release();
    return nullptr;
  }
  return target;
}

void RevokeDropTarget(HWND window, IDropTarget* target) {
  RevokeDragDrop(window);
  target->Release();
}

}  // namespace panoravell::platform::win32
