#pragma once
// A value behind a mutex that, like a poisoned lock, refuses further use once an exception
// has escaped while it was held: the value may be half-changed, so every later lock fails.
#include <exception>
#include <mutex>
#include <utility>

#include "core/result.hpp"

namespace awf::app {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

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
      if (owner_ && std::uncaught_exceptions() > exceptions_at_lock_) owner_->poisoned_ = true;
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

  // Fails with `poisoned_text` when an earlier holder left by an exception.
  Result<Lock> lock(const char* poisoned_text) {
    Lock lock(*this);
    if (poisoned_) return fail(poisoned_text);
    return lock;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace awf::app
