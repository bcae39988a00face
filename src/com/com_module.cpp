/*
 * Serves class factories from a fixed table and keeps the state that decides when the module may
 * go and what runs when it does. GetClassObject looks the class id up, makes the factory on first
 * use and afterwards answers from the cached pointer without a lock. Live objects and server locks
 * move one atomic count, which CanUnloadNow only reads. Termination entries form a linked list
 * under the module lock, which Unload detaches and runs after it has dropped the cached factories.
 */
#include "com/com_module.h"

#include <atomic>
#include <iterator>
#include <new>
#include <utility>

#include "com/class_factory.h"
#include "com/medium_object.h"
#include "com/method_guard.h"
#include "com_runtime/prog_id.h"

namespace vmzim::com {

namespace com_module {

struct TerminationEntry {
  void (*callback)(void* data);
  void* data;
  TerminationEntry* next;
};

namespace {

// One class the module serves. The cached factory is set once under the
// factory lock and released at Unload.
struct ClassEntry {
  const CLSID* classId;
  const char16_t* progId;  // versioned; the source of the class's error information
  const char16_t* versionIndependentProgId;
  HRESULT (*createFactory)(InstanceCreator createInstance, REFIID riid, void** factory);
  InstanceCreator createInstance;
  std::atomic<IUnknown*> cachedFactory;
};

constinit ClassEntry gClasses[] = {
    {&CLSID_ZIMSecurityRDH, u"Velmont.ZIMSecurityRDH.1", u"Velmont.ZIMSecurityRDH",
     &ClassFactory::Create, &CreateMediumObject, nullptr},
};

constinit std::atomic<LONG> gLockCount{0};
std::mutex gFactoryLock;
std::mutex gModuleLock;
constinit TerminationEntry* gTerminations = nullptr;  // newest first; under gModuleLock

}  // namespace

void Load() noexcept {
  gTerminations = nullptr;  // no other thread reaches the module before Load returns
  for (ClassEntry& entry : gClasses) {
    // Without its ProgID the class's error information has no source; the
    // load itself cannot fail.
    static_cast<void>(
        HresultOf([&] { com_runtime::RegisterClassProgId(*entry.classId, entry.progId); }));
  }
}

void Unload() noexcept {
  for (ClassEntry& entry : gClasses) {
    if (IUnknown* factory = entry.cachedFactory.exchange(nullptr)) factory->Release();
  }
  TerminationEntry* entry = nullptr;
  {
    std::lock_guard<std::mutex> guard(gModuleLock);
    // The list is detached under the lock but run outside it: std::mutex is not recursive, so a
    // callback that took the module lock would otherwise block on its own thread.
    entry = gTerminations;
    gTerminations = nullptr;
  }
  while (entry != nullptr) {
    TerminationEntry* next = entry->next;
    entry->callback(entry->data);
    delete entry;
    entry = next;
  }
}

void Lock() noexcept { gLockCount.fetch_add(1, std::memory_order_relaxed); }

void Unlock() noexcept { gLockCount.fetch_sub(1, std::memory_order_acq_rel); }

std::mutex& ModuleLock() noexcept { return gModuleLock; }

TerminationCallback::TerminationCallback(void (*callback)(void* data), void* data) noexcept
    : entry_(new (std::nothrow) TerminationEntry{callback, data, nullptr}) {}

TerminationCallback::TerminationCallback(TerminationCallback&& other) noexcept
    : entry_(std::exchange(other.entry_, nullptr)) {}

TerminationCallback::~TerminationCallback() { delete entry_; }

void AddTerminationCallback(TerminationCallback callback) noexcept {
  // Ownership moves from the parameter to the list; otherwise the parameter's destructor would
  // delete an entry that is still linked. Entries go in at the head, so registering A and then B
  // makes Unload run B first.
  TerminationEntry* entry = std::exchange(callback.entry_, nullptr);
  if (entry == nullptr) return;
  std::lock_guard<std::mutex> guard(gModuleLock);
  entry->next = gTerminations;
  gTerminations = entry;
}

HRESULT GetClassObject(REFCLSID classId, REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (ClassEntry& entry : gClasses) {
    if (*entry.classId != classId) continue;
    IUnknown* factory = entry.cachedFactory.load(std::memory_order_acquire);
    if (factory == nullptr) {
      std::lock_guard<std::mutex> guard(gFactoryLock);
      // Another thread may have stored a factory while this one waited for the lock. Without the
      // second look, a second factory would overwrite the first, whose reference would never be
      // released.
      factory = entry.cachedFactory.load(std::memory_order_acquire);
      if (factory == nullptr) {
        const HRESULT hr = entry.createFactory(entry.createInstance, IID_IUnknown,
                                               reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) return hr;
        // The reference from creation now belongs to the cache, and the query below adds the
        // caller's own. A failed creation returns before this store, so the next call tries again.
        entry.cachedFactory.store(factory, std::memory_order_release);
      }
    }
    return factory->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

std::size_t ClassCount() noexcept { return std::size(gClasses); }

ClassNames ClassAt(std::size_t index) noexcept {
  // The index must be below ClassCount(); with one class in the table, only 0 is valid.
  const ClassEntry& entry = gClasses[index];
  return {entry.classId, entry.progId, entry.versionIndependentProgId};
}

HRESULT CanUnloadNow() noexcept {
  return gLockCount.load(std::memory_order_acquire) == 0 ? S_OK : S_FALSE;
}

}  // namespace com_module

}  // namespace vmzim::com
