// The module-wide type information of IZIMSecurity3 behind IDispatch: the
// type information (its extended form where it offers one) and a name
// table of its functions. Filled once, under the module lock, by the first
// dispatch call that needs it; a filled cache is read without the lock and
// released only when the module unloads.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "support/com_ptr.h"
#include "com_runtime/com_types.h"

namespace vmzim::com {

class TypeInfoCache {
 public:
  // GetTypeInfo of the dual entry point: the type information with a new
  // reference; a failed load leaves the out-pointer null and returns the
  // load's failure.
  HRESULT GetTypeInfo(LCID lcid, ITypeInfo** typeInfo) noexcept;
  // GetIDsOfNames of the dual entry point: each name is first looked up
  // exactly (case counting) in the name table, from its last entry to its
  // first; a name not found there makes the type information's own lookup
  // fill the whole list, and a failure of that lookup is returned.
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept;
  // Invoke of the dual entry point: the type information's Invoke on the
  // instance, which calls the method through the instance's slot.
  HRESULT Invoke(IZIMSecurity3* instance, DISPID member, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argumentError) noexcept;

 private:
  struct NameEntry {
    std::u16string name;
    MEMBERID memberId;
  };
  struct Contents {
    support::ComPtr<ITypeInfo> typeInfo;
    std::vector<NameEntry> names;
  };

  // The filled cache, loading it first when it is empty; null and the
  // failure in hr when loading fails.
  const Contents* Load(LCID lcid, HRESULT& hr) noexcept;
  static HRESULT Fill(LCID lcid, Contents& contents);
  // The termination callback: releases the type information and frees the
  // name table.
  static void Drop(void* cache) noexcept;

  std::atomic<Contents*> contents_{nullptr};
};

// The cache of the loaded module.
TypeInfoCache& Security3TypeInfo() noexcept;

}  // namespace vmzim::com
