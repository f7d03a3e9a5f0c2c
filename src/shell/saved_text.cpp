/*
 * Defers the save offer to a low-priority idle callback, then asks where to save and writes the
 * text there. A local path goes through app::save_private_bytes, and any other URI goes through
 * GIO. The Offer owns a window reference and the text until show_offer runs, and free_offer
 * deletes it afterwards. A failure is printed to stderr and shown in the failure dialog.
 */
#include "shell/saved_text.hpp"

#include <gio/gio.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/saved_copy.hpp"
#include "core/result.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/save_dialog.hpp"

namespace awf::shell {
namespace {

// A destination that is not a local file (a mounted share) is written through GIO.
Status replace_contents(const std::string& uri, std::string_view bytes) {
  g_autoptr(GFile) file = g_file_new_for_uri(uri.c_str());
  g_autoptr(GError) error = nullptr;
  // G_FILE_CREATE_PRIVATE asks for owner-only access; no backup is made and no etag is checked.
  if (!g_file_replace_contents(file, bytes.data(), bytes.size(), nullptr, FALSE, G_FILE_CREATE_PRIVATE, nullptr,
                               nullptr, &error)) {
    return fail(error != nullptr ? error->message : "the file could not be written");
  }
  return {};
}

struct Offer {
  GObjectPtr<GtkWindow> parent;
  std::string name;
  std::string text;
};

void free_offer(gpointer data) { std::unique_ptr<Offer> owned(static_cast<Offer*>(data)); }

gboolean show_offer(gpointer data) {
  auto* offer = static_cast<Offer*>(data);
  // These are moved into shared_ptrs because std::function needs copyable captures, and GObjectPtr
  // is move-only; they live until the dialog answers.
  auto parent = std::make_shared<GObjectPtr<GtkWindow>>(std::move(offer->parent));
  auto held = std::make_shared<const std::string>(std::move(offer->text));
  ask_where_to_save(parent->get(), offer->name, [parent, held](std::optional<SaveTarget> target) {
    if (!target) return;
    const Status saved =
        target->local_path ? app::save_private_bytes(*held, *target->local_path) : replace_contents(target->uri, *held);
    if (!saved) {
      std::cerr << "The file could not be saved: " << saved.error() << std::endl;
      show_save_failure(parent->get(), saved.error().c_str());
    }
  });
  // Runs once, after which GLib calls free_offer on the now-emptied Offer.
  return G_SOURCE_REMOVE;
}

}  // namespace

void offer_to_save(GtkWindow* parent, std::string name, std::string text) {
  auto offer = std::make_unique<Offer>(Offer{retain(parent), std::move(name), std::move(text)});
  // Below the window system's events, which hold the input that came in meanwhile.
  g_idle_add_full(G_PRIORITY_LOW, &show_offer, offer.release(), &free_offer);
}

}  // namespace awf::shell
