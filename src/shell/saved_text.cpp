#include "shell/saved_text.hpp"

#include <gio/gio.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/saved_copy.hpp"
#include "core/result.hpp"
#include "shell/save_dialog.hpp"

namespace awf::shell {
namespace {

// A destination that is not a local file (a mounted share) is written through GIO.
Status replace_contents(const std::string& uri, std::string_view bytes) {
  g_autoptr(GFile) file = g_file_new_for_uri(uri.c_str());
  g_autoptr(GError) error = nullptr;
  if (!g_file_replace_contents(file, bytes.data(), bytes.size(), nullptr, FALSE, G_FILE_CREATE_PRIVATE, nullptr,
                               nullptr, &error)) {
    return fail(error != nullptr ? error->message : "the file could not be written");
  }
  return {};
}

}  // namespace

void offer_to_save(GtkWindow* parent, const std::string& name, std::string text) {
  auto held = std::make_shared<const std::string>(std::move(text));
  ask_where_to_save(parent, name, [parent, held](std::optional<SaveTarget> target) {
    if (!target) return;
    const Status saved =
        target->local_path ? app::save_private_bytes(*held, *target->local_path) : replace_contents(target->uri, *held);
    if (!saved) {
      std::cerr << "The file could not be saved: " << saved.error() << std::endl;
      show_save_failure(parent, saved.error().c_str());
    }
  });
}

}  // namespace awf::shell
