/*
 * Answers IDispatch calls from one shared set of type information. GetTypeInfo, GetIDsOfNames and
 * Invoke first go through Load, which returns the published set or has Fill build it, and then
 * read that set. The locale of the call that does the filling therefore decides for later callers
 * too. Drop takes the set away again as a termination callback.
 */
#include "com/type_info_cache.h"

#include <memory>
#include <mutex>

#include "com/com_module.h"
#include "com/method_guard.h"
#include "com/type_library.h"
#include "support/owned_bstr.h"
#include "support/wide_string.h"

namespace vmzim::com {

namespace {

constinit TypeInfoCache gSecurity3TypeInfo;

std::u16string_view NameView(LPOLESTR name) {
  return name == nullptr ? std::u16string_view()
                         : std::u16string_view(reinterpret_cast<const char16_t*>(name));
}

}  // namespace

TypeInfoCache& Security3TypeInfo() noexcept { return gSecurity3TypeInfo; }

// May throw when memory runs out, so Load runs it inside HresultOf; a failure halfway leaves
// partial contents that Load discards.
HRESULT TypeInfoCache::Fill(LCID lcid, Contents& contents) {
  HRESULT hr = LoadSecurity3TypeInfo(lcid, contents.typeInfo.Put());
  if (FAILED(hr)) return hr;
  support::ComPtr<ITypeInfo> extended;
  if (SUCCEEDED(contents.typeInfo->QueryInterface(IID_ITypeInfo2, extended.PutVoid()))) {
    contents.typeInfo = std::move(extended);
  }
  ITypeInfo& typeInfo = *contents.typeInfo.Get();

  TYPEATTR* attributes = nullptr;
  hr = typeInfo.GetTypeAttr(&attributes);
  if (FAILED(hr)) return hr;
  // Copied out because the attributes may not be read after ReleaseTypeAttr.
  const UINT functionCount = attributes->cFuncs;
  typeInfo.ReleaseTypeAttr(attributes);

  contents.names.reserve(functionCount);
  for (UINT i = 0; i < functionCount; ++i) {
    FUNCDESC* function = nullptr;
    hr = typeInfo.GetFuncDesc(i, &function);
    if (FAILED(hr)) return hr;
    const MEMBERID memberId = function->memid;
    // Released before the name is fetched, so the early return below leaks no description.
    typeInfo.ReleaseFuncDesc(function);

    support::OwnedBstr name;
    hr = typeInfo.GetDocumentation(memberId, name.Put(), nullptr, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // A property with a put and a get appears twice under one id, as Parameter does with
    // 0x60020000, so either entry gives the same answer.
    contents.names.push_back({std::u16string(support::BstrView(name.Get())), memberId});
  }
  return S_OK;
}

const TypeInfoCache::Contents* TypeInfoCache::Load(LCID lcid, HRESULT& hr) noexcept {
  // The acquire pairs with the release store below: whoever sees the pointer also sees the
  // finished contents.
  if (const Contents* filled = contents_.load(std::memory_order_acquire)) {
    hr = S_OK;
    return filled;
  }
  // The termination callback is made before the cache is filled, so that a
  // filled cache is always released at unload; it is registered only by the
  // one filling, so a failed load leaves nothing to drop.
  com_module::TerminationCallback drop(&TypeInfoCache::Drop, this);
  if (!drop) {
    hr = E_OUTOFMEMORY;
    return nullptr;
  }
  Contents* filledHere = nullptr;
  {
    std::lock_guard<std::mutex> guard(com_module::ModuleLock());
    // Another thread may have filled the cache while this one waited for the lock; the unused
    // callback is then simply destroyed.
    if (const Contents* filled = contents_.load(std::memory_order_acquire)) {
      hr = S_OK;
      return filled;
    }
    std::unique_ptr<Contents> contents;
    hr = HresultOf([&] {
      contents = std::make_unique<Contents>();
      return Fill(lcid, *contents);
    });
    if (FAILED(hr)) return nullptr;
    filledHere = contents.release();
    contents_.store(filledHere, std::memory_order_release);
  }
  com_module::AddTerminationCallback(std::move(drop));
  return filledHere;
}

void TypeInfoCache::Drop(void* cache) noexcept {
  auto* self = static_cast<TypeInfoCache*>(cache);
  // Pointers handed out by Load dangle from here on, so no dispatch call may still be running.
  delete self->contents_.exchange(nullptr, std::memory_order_acq_rel);
}

HRESULT TypeInfoCache::GetTypeInfo(LCID lcid, ITypeInfo** typeInfo) noexcept {
  if (typeInfo == nullptr) return E_POINTER;
  *typeInfo = nullptr;
  HRESULT hr = E_FAIL;
  const Contents* contents = Load(lcid, hr);
  if (contents == nullptr) return hr;
  // The caller gets its own reference; the cache keeps the one it holds.
  contents->typeInfo->AddRef();
  *typeInfo = contents->typeInfo.Get();
  return S_OK;
}

HRESULT TypeInfoCache::GetIDsOfNames(LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept {
  HRESULT hr = E_FAIL;
  const Contents* contents = Load(lcid, hr);
  if (contents == nullptr) return hr;
  if (count != 0 && (names == nullptr || ids == nullptr)) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) {
    const std::u16string_view name = NameView(names[i]);
    bool found = false;
    for (auto entry = contents->names.rbegin(); entry != contents->names.rend(); ++entry) {
      if (entry->name == name) {
        ids[i] = entry->memberId;
        found = true;
        break;
      }
    }
    if (!found) {
      // Parameter names are not in the table: for EraseKey with nKeyID, the first id comes from
      // the table, then the miss on the second passes both names on and rewrites both ids.
      hr = contents->typeInfo->GetIDsOfNames(names, count, ids);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT TypeInfoCache::Invoke(IZIMSecurity3* instance, DISPID member, LCID lcid, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argumentError) noexcept {
  HRESULT hr = E_FAIL;
  const Contents* contents = Load(lcid, hr);
  if (contents == nullptr) return hr;
  // The flags must go through unchanged, since they alone tell the put of Parameter from its get.
  return contents->typeInfo->Invoke(instance, member, flags, params, result, exception,
                                    argumentError);
}

}  // namespace vmzim::com
