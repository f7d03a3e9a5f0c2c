/*
 * Builds the fixed shell configuration, one main window opening index.html under the content
 * security policy, and checks that each window's entry document is embedded.
 * build_config_on_thread runs that build on a fresh pthread with an 8 MiB stack, waits for it with
 * pthread_join, and only then reads the ConfigJob the thread filled in.
 */
#include "shell/config.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "shell/asset_table.hpp"
#include "shell/content_security_policy.hpp"

namespace awf::shell {
namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;
constexpr const char* kConfigThreadName = "shell-config";

struct ConfigJob {
  // Empty until the worker thread writes it; read only after the join.
  std::optional<Result<ShellConfig>> result;
};

void* build_config_job(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  pthread_setname_np(pthread_self(), kConfigThreadName);
  // Exceptions become failure results here, so the joining thread sees them as an error message.
  try {
    job->result.emplace(make_shell_config());
  } catch (const std::exception& e) {
    job->result.emplace(fail(e.what()));
  } catch (...) {
    job->result.emplace(fail("unknown error"));
  }
  return nullptr;
}

std::string os_error_text(int code) {
  char buffer[256] = {};
  // GNU strerror_r may return a static text instead of filling the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

class ThreadAttr {
 public:
  // The attributes are destroyed only when their initialisation succeeded.
  ThreadAttr() { ok_ = pthread_attr_init(&attr_) == 0; }
  ~ThreadAttr() {
    if (ok_) pthread_attr_destroy(&attr_);
  }
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;
  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_{};
  bool ok_ = false;
};

}  // namespace

Result<ShellConfig> make_shell_config() {
  ShellConfig config;
  config.windows.push_back(WindowConfig{"main", "index.html", kProductName, 960.0, 640.0});
  config.content_security_policy = kContentSecurityPolicy;
  for (const WindowConfig& window : config.windows) {
    if (find_asset(window.entry) == nullptr) {
      return fail("the embedded page has no " + window.entry);
    }
  }
  return config;
}

Result<ShellConfig> build_config_on_thread() {
  const std::string thread_failure = "unable to create thread with 8MiB stack: ";
  ThreadAttr attr;
  if (!attr.ok()) return fail(thread_failure + "thread attributes unavailable");
  // Each setup failure is the thread_failure prefix followed by the system's reason for the
  // returned code.
  if (int rc = pthread_attr_setstacksize(attr.get(), kConfigThreadStack); rc != 0) {
    return fail(thread_failure + os_error_text(rc));
  }
  ConfigJob job;
  pthread_t thread{};
  if (int rc = pthread_create(&thread, attr.get(), build_config_job, &job); rc != 0) {
    return fail(thread_failure + os_error_text(rc));
  }
  if (int rc = pthread_join(thread, nullptr); rc != 0) {
    return fail("failed to join the thread creating the generated shell context: " + os_error_text(rc));
  }
  // A failed build and a missing result both become one message, such as "failed to create the
  // generated shell context: the embedded page has no index.html".
  if (!job.result || !job.result->ok()) {
    const std::string reason = job.result ? job.result->error() : std::string("no result");
    return fail("failed to create the generated shell context: " + reason);
  }
  return std::move(*job.result);
}

}  // namespace awf::shell
