#pragma once
// The one window: a GTK toplevel holding the web view that shows the embedded page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "core/result.hpp"
#include "shell/config.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/page_bridge.hpp"

namespace awf::shell {

class MainWindow {
 public:
  // Builds and shows the window with its web view; the page is not loaded yet. `on_closed`
  // runs once when the window goes away. `policy` must outlive the window.
  static Result<std::unique_ptr<MainWindow>> create(const WindowConfig& config, const std::string& policy,
                                                    std::function<void()> on_closed);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Serves page requests from `state` and loads the entry document.
  void show_page(AppState& state);

 private:
  struct Private {
    explicit Private() = default;
  };

 public:
  MainWindow(Private, const WindowConfig& config, std::function<void()> on_closed);

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);

  WindowConfig config_;
  std::function<void()> on_closed_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  std::shared_ptr<PageBridge> bridge_;
  GtkWidget* window_ = nullptr;    // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_ = nullptr;  // owned by window_
};

}  // namespace awf::shell
