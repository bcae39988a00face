// The module: what one loaded copy of the component shares between its
// objects. It holds the lock count that decides whether the library may be
// unloaded, the class table with each class's cached class factory, the two
// module-wide locks (the factory lock and the module lock, never held
// together) and the termination list run at unload.
#pragma once
#include <cstddef>
#include <mutex>

#include "com_runtime/com_types.h"

namespace vmzim::com {

namespace com_module {

// The library's load notification: registers each class's ProgID as the
// source of its error information and empties the termination list.
void Load() noexcept;
// The library's unload notification, in this order: releases every cached
// class factory, then runs the termination callbacks, the last registered
// first.
void Unload() noexcept;

// The lock count, raised for every live object and every server lock, and
// changed atomically.
void Lock() noexcept;
void Unlock() noexcept;

// The module lock: held while the type-information cache is filled and
// while the termination list changes.
std::mutex& ModuleLock() noexcept;

struct TerminationEntry;

// A termination callback made ahead of its registration, so that
// registering it cannot fail. False when memory ran out; freed unless it
// is registered.
class TerminationCallback {
 public:
  TerminationCallback(void (*callback)(void* data), void* data) noexcept;
  TerminationCallback(TerminationCallback&& other) noexcept;
  TerminationCallback& operator=(TerminationCallback&&) = delete;
  ~TerminationCallback();
  explicit operator bool() const noexcept { return entry_ != nullptr; }

 private:
  friend void AddTerminationCallback(TerminationCallback callback) noexcept;
  TerminationEntry* entry_;
};

// Registers a callback that Unload runs with its data. Takes the module
// lock itself.
void AddTerminationCallback(TerminationCallback callback) noexcept;

// DllGetClassObject: the class factory of a class in the class table, made
// once under the factory lock and cached until Unload. CLASS_E_CLASSNOTAVAILABLE
// for a class id not in the table; the out-pointer is null on every failure.
HRESULT GetClassObject(REFCLSID classId, REFIID riid, void** ppv) noexcept;
// DllCanUnloadNow: S_OK when the lock count is 0, otherwise S_FALSE. A
// cached class factory does not count.
HRESULT CanUnloadNow() noexcept;

// The names under which one class of the class table is registered.
struct ClassNames {
  const CLSID* classId;
  const char16_t* progId;  // versioned
  const char16_t* versionIndependentProgId;
};
// The classes of the class table, for registration.
std::size_t ClassCount() noexcept;
ClassNames ClassAt(std::size_t index) noexcept;

// Holds the module for as long as the owner lives: every object keeps one,
// declared before its other members, so the count drops only after the
// object's teardown has finished.
class ModuleReference {
 public:
  ModuleReference() noexcept { Lock(); }
  ~ModuleReference() { Unlock(); }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
};

}  // namespace com_module

}  // namespace vmzim::com
