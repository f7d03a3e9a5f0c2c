#pragma once
// The program's fixed window configuration, built once at start on its own thread.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace awf::shell {

inline constexpr const char* kProductName = "Amberwickfold Desktop";
// Names the data folder as well (README documents the resulting path).
inline constexpr const char* kApplicationId = "org.amberwickfold.desktop";
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost/";

struct WindowConfig {
  std::string label;
  std::string entry;  // the page path inside the embedded assets
  std::string title;
  double width = 0;
  double height = 0;
};

struct ShellConfig {
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
};

// The record itself; fails when the embedded page lacks a window's entry document.
Result<ShellConfig> make_shell_config();

// make_shell_config on a thread with an 8 MiB stack, joined before returning. The error is the
// complete message for standard error.
Result<ShellConfig> build_config_on_thread();

}  // namespace awf::shell
