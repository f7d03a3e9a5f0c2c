#pragma once
// A value behind a mutex. When an exception escapes while the value is held, `restore` puts it
// back into a state every later holder can use (an open transaction rolled back, the session
// locked); only a value it cannot restore refuses further use, as it may be half-changed.
#include <exception>
#include <mutex>
#include <utility>

#include "core/result.hpp"

namespace awf::app {

template <class T>
class Guarded {
 public:
  // Runs while an exception unwinds, so it must not throw; false when the value stays unusable.
  using Restore = bool (*)(T&) noexcept;

  template <class... Args>
  explicit Guarded(Restore restore, Args&&... args) : restore_(restore), value_(std::forward<Args>(args)...) {}

  class Lock {
   public:
    // The moved-from lock forgets its owner, so only the live one can poison the value.
    Lock(Lock&& other) noexcept
        : lock_(std::move(other.lock_)),
          owner_(std::exchange(other.owner_, nullptr)),
          exceptions_at_lock_(other.exceptions_at_lock_) {}
    Lock& operator=(Lock&&) = delete;
    Lock(const Lock&) = delete;
    ~Lock() {
      if (owner_ && std::uncaught_exceptions() > exceptions_at_lock_ && !owner_->restore_(owner_->value_)) {
        owner_->poisoned_ = true;
      }
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded& owner)
        : lock_(owner.mutex_), owner_(&owner), exceptions_at_lock_(std::uncaught_exceptions()) {}
    std::unique_lock<std::mutex> lock_;
    Guarded* owner_;
    int exceptions_at_lock_;
  };

  // Fails with `poisoned_text` when an earlier holder left by an exception and the value could
  // not be restored.
  Result<Lock> lock(const char* poisoned_text) {
    Lock lock(*this);
    if (poisoned_) return fail(poisoned_text);
    return lock;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  Restore restore_;
  T value_;
};

}  // namespace awf::app
