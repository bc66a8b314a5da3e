/*
 * Builds the web context on a data manager that either stores under the given folder, in separate
 * data and cache subfolders, or keeps everything in memory when the folder is empty. The page
 * scheme is registered before the context is returned, so no page can load without it.
 */
#include "platform/gtk_web_context.hpp"

#include <string>

#include "platform/gtk_page_scheme.hpp"

namespace tumblora::platform {

WebKitWebContext* make_page_web_context(const std::filesystem::path& folder,
                                        const PageFileTable* files) {
  WebKitWebsiteDataManager* manager = nullptr;
  if (!folder.empty()) {
    const std::string data = (folder / "data").string();
    const std::string cache = (folder / "cache").string();
    manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                              "base-cache-directory", cache.c_str(), nullptr);
  } else {
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager.
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context, files);
  return context;
}

}  // namespace tumblora::platform
