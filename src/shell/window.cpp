/*
 * Builds the one window: an ephemeral web context and a content manager, a bridge that answers the
 * page's posted requests through the app scheme, and a toplevel holding the web view. create wires
 * and shows everything, and show_page later starts serving state and loads the entry document.
 * on_destroy clears the raw widget pointers, so the destructor only destroys a window that still
 * exists.
 */
#include "shell/window.hpp"

#include "shell/app_scheme.hpp"
#include "shell/downloads.hpp"
#include "shell/navigation.hpp"
#include "shell/script_dialogs.hpp"

namespace awf::shell {

MainWindow::MainWindow(Private, const WindowConfig& config, std::function<void()> on_closed)
    : config_(config), on_closed_(std::move(on_closed)) {}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowConfig& config, const std::string& policy,
                                                       std::function<void()> on_closed) {
  // The Private tag keeps construction inside create while still letting make_unique call the
  // public constructor.
  auto self = std::make_unique<MainWindow>(Private{}, config, std::move(on_closed));

  // Ephemeral: the page keeps nothing between runs, so the web view stores nothing on disk.
  self->context_ = adopt(webkit_web_context_new_ephemeral());
  if (!self->context_) return fail("could not create the web view context");
  auto replies = std::make_shared<HeldReplies>();
  self->content_ = adopt(webkit_user_content_manager_new());
  if (!self->content_) return fail("could not create the web view's content manager");
  // The held replies are shared by the bridge and the scheme handler registered next.
  self->bridge_ = std::make_shared<PageBridge>(self->content_.get(), replies);
  // The context may outlive the window; a request it serves after the bridge is gone is refused.
  register_app_scheme(self->context_.get(), policy, std::move(replies),
                      [bridge = std::weak_ptr<PageBridge>(self->bridge_)](WebKitURISchemeRequest* request) {
                        // The lock keeps the bridge alive for the whole answer, even if the window
                        // is torn down meanwhile.
                        const std::shared_ptr<PageBridge> serving = bridge.lock();
                        return serving ? serving->answer_posted(request)
                                       : std::string(R"({"error":"The program is closing."})");
                      });

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->context_.get(),
                                            "user-content-manager", self->content_.get(), nullptr));
  if (view == nullptr) return fail("could not create the web view");
  // ref_sink turns the view's floating reference into a plain one held by view_ref, so the early
  // returns below do not leak the view.
  g_object_ref_sink(view);
  auto view_ref = adopt(view);

  self->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (self->window_ == nullptr) return fail("could not create the window " + config.label);
  gtk_widget_set_name(self->window_, config.label.c_str());
  gtk_window_set_role(GTK_WINDOW(self->window_), config.label.c_str());
  gtk_window_set_title(GTK_WINDOW(self->window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(self->window_), static_cast<int>(config.width),
                              static_cast<int>(config.height));
  // The MainWindow is passed raw; the destructor destroys the window itself, so on_destroy never
  // runs on a freed object.
  g_signal_connect(self->window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), self.get());

  self->view_ = WEBKIT_WEB_VIEW(view);
  keep_to_embedded_page(self->view_);
  answer_script_dialogs(self->view_);
  self->bridge_->answer_only_for(self->view_);
  gtk_container_add(GTK_CONTAINER(self->window_), view);
  handle_downloads(self->context_.get(), GTK_WINDOW(self->window_));
  gtk_widget_show_all(self->window_);
  return self;
}

MainWindow::~MainWindow() {
  // After on_destroy has run, window_ is null, and a window the user already closed is not
  // destroyed a second time.
  if (window_ != nullptr) {
    on_closed_ = nullptr;  // tearing down, not closed by the user
    gtk_widget_destroy(window_);
  }
}

void MainWindow::show_page(AppState& state) {
  // The bridge must serve the state before the load starts, since the page can post requests as
  // soon as it runs.
  bridge_->serve(state);
  const std::string uri = std::string(kAppOrigin) + config_.entry;
  webkit_web_view_load_uri(view_, uri.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->on_closed_) {
    // Moving the callback out empties on_closed_ before the call, so it runs at most once.
    auto closed = std::move(self->on_closed_);
    closed();
  }
}

}  // namespace awf::shell
