#include "shell/shell.hpp"

#include <gtk/gtk.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "shell/config.hpp"
#include "shell/setup_hook.hpp"
#include "shell/window.hpp"

namespace awf::shell {
namespace {

constexpr int kStartupFailure = 101;

// One run of the program: the configuration, the window and the shared state.
class Program {
 public:
  explicit Program(ShellConfig config) : config_(std::move(config)) {}

  // Runs the event loop until the window closes or start-up stops; returns the exit status.
  int run() {
    g_idle_add_full(G_PRIORITY_DEFAULT, &Program::on_ready, this, nullptr);
    gtk_main();
    return exit_status_;
  }

 private:
  // The loop's ready event: window first, then the hook, and only then the page.
  static gboolean on_ready(gpointer data) {
    auto* self = static_cast<Program*>(data);
    self->start();
    return G_SOURCE_REMOVE;
  }

  void start() {
    auto window = MainWindow::create(config_.windows.front(), config_.content_security_policy, [] { gtk_main_quit(); });
    if (!window) return stop("Failed to setup app: " + window.error());
    window_ = std::move(window).value();

    auto state = open_database();
    if (!state) return stop("Failed to setup app: error encountered during setup hook: " + state.error());
    state_ = std::move(state).value();

    window_->show_page(*state_);
  }

  void stop(const std::string& message) {
    std::cerr << message << std::endl;
    exit_status_ = kStartupFailure;
    gtk_main_quit();
  }

  ShellConfig config_;
  std::unique_ptr<AppState> state_;  // outlives the window that serves requests from it
  std::unique_ptr<MainWindow> window_;
  int exit_status_ = 0;
};

}  // namespace

int run() {
  auto config = build_config_on_thread();
  if (!config) {
    std::cerr << config.error() << std::endl;
    return kStartupFailure;
  }

  g_set_prgname(kApplicationId);
  g_set_application_name(kProductName);
  // Command-line arguments are not read: GTK gets none of them.
  int argc = 0;
  char** argv = nullptr;
  g_autoptr(GError) error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
    std::cerr << "error while running " << kProductName << ": "
              << (error != nullptr ? error->message : "the window system could not be initialised") << std::endl;
    return kStartupFailure;
  }

  Program program(std::move(config).value());
  return program.run();
}

}  // namespace awf::shell
