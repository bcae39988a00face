// The thread's error information without an OLE runtime: a per-thread slot
// holding one reference-counted object with the IErrorInfo and
// ICreateErrorInfo methods, as GetErrorInfo, SetErrorInfo and
// CreateErrorInfo handle it on Windows.
#include <atomic>
#include <new>

#include "com_runtime/com_types.h"

namespace {

// Takes the length from SysStringLen rather than searching for a zero, so text with zero units
// inside is copied whole.
BSTR CopyOrNull(BSTR s) { return s == nullptr ? nullptr : SysAllocStringLen(s, SysStringLen(s)); }

BSTR CopyText(LPOLESTR s) { return s == nullptr ? nullptr : SysAllocString(s); }

// The count starts at 1 for the pointer that CreateErrorInfo hands out. The Release that brings it
// to 0 deletes the object, and the private destructor keeps outside code from deleting it
// directly.
class ThreadErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // Both bases carry an IUnknown, so IID_IUnknown is answered through the IErrorInfo one every
    // time: COM compares IUnknown pointers to tell whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else if (riid == IID_ICreateErrorInfo) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // Kept in a local because count_ no longer exists after the delete.
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* pGUID) override {
    if (pGUID == nullptr) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* p) override { return Hand(source_, p); }
  HRESULT GetDescription(BSTR* p) override { return Hand(description_, p); }
  HRESULT GetHelpFile(BSTR* p) override { return Hand(helpFile_, p); }
  HRESULT GetHelpContext(DWORD* p) override {
    if (p == nullptr) return E_INVALIDARG;
    *p = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return Store(source_, s); }
  HRESULT SetDescription(LPOLESTR s) override { return Store(description_, s); }
  HRESULT SetHelpFile(LPOLESTR s) override { return Store(helpFile_, s); }
  HRESULT SetHelpContext(DWORD c) override {
    helpContext_ = c;
    return S_OK;
  }

 private:
  ~ThreadErrorInfo() {
    SysFreeString(source_);
    SysFreeString(description_);
    SysFreeString(helpFile_);
  }
  // The caller gets a copy of its own to free. An unset field gives null with S_OK, so null counts
  // as a failure only when there was text to copy.
  static HRESULT Hand(BSTR held, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = CopyOrNull(held);
    return (held != nullptr && *out == nullptr) ? E_OUTOFMEMORY : S_OK;
  }
  static HRESULT Store(BSTR& field, LPOLESTR s) {
    // Copied before the old text is freed, so a failed allocation leaves the field as it was. A
    // null s clears the field.
    BSTR copy = CopyText(s);
    if (s != nullptr && copy == nullptr) return E_OUTOFMEMORY;
    SysFreeString(field);
    field = copy;
    return S_OK;
  }

  std::atomic<ULONG> count_{1};
  GUID guid_ = GUID_NULL;
  BSTR source_ = nullptr;
  BSTR description_ = nullptr;
  BSTR helpFile_ = nullptr;
  DWORD helpContext_ = 0;
};

// Holds one reference; released when the thread ends.
struct ErrorInfoSlot {
  IErrorInfo* info = nullptr;
  ~ErrorInfoSlot() {
    if (info != nullptr) info->Release();
  }
};

thread_local ErrorInfoSlot tSlot;

}  // namespace

extern "C" {

// The caller owns the one reference. SetErrorInfo takes its own, so the creator still has to
// release this one afterwards.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  auto* info = new (std::nothrow) ThreadErrorInfo();
  if (info == nullptr) {
    *pperrinfo = nullptr;
    return E_OUTOFMEMORY;
  }
  *pperrinfo = static_cast<ICreateErrorInfo*>(info);
  return S_OK;
}

HRESULT SetErrorInfo(ULONG /*dwReserved*/, IErrorInfo* perrinfo) {
  // Taken before the old reference is released: when the same object is set again, releasing first
  // could delete it. Null empties the slot.
  if (perrinfo != nullptr) perrinfo->AddRef();
  IErrorInfo* old = tSlot.info;
  tSlot.info = perrinfo;
  if (old != nullptr) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG /*dwReserved*/, IErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = tSlot.info;  // the slot's reference goes to the caller
  // Emptied without a Release because the reference has moved; a second call in a row returns
  // S_FALSE and null.
  tSlot.info = nullptr;
  return *pperrinfo == nullptr ? S_FALSE : S_OK;
}

}  // extern "C"
