/*
 * Serves the embedded page files as responses to a custom URI scheme. Each request is checked for
 * the page's host, looked up in the file table and answered from memory, with refusals sent as
 * ordinary responses carrying a status. The table is only borrowed, through the pointer given at
 * registration.
 */
#include "platform/gtk_page_scheme.hpp"

#include <string>

#include "platform/page_bridge.hpp"

namespace tumblora::platform {

namespace {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* files = static_cast<const PageFileTable*>(data);
  // Stays as the answer when the address does not parse, names another host or there is no table.
  PageResponse page{404, "text/plain", "Not found"};
  // The path as the address spells it: decoding it first would turn "%3F" into a query and
  // "%2E" into a dot, and serve files under names that are not theirs.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  // The comparison accepts a null host, which simply does not match.
  if (uri && g_strcmp0(g_uri_get_host(uri), std::string(kPageHost).c_str()) == 0 && files) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    page = serve_page_request(*files, method ? method : "GET", g_uri_get_path(uri));
  }
  if (uri) g_uri_unref(uri);
  // Copies the body, so the stream does not depend on the local page object.
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  // HTTP requires a 405 response to name the methods that are allowed.
  if (page.status == 405) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Allow", "GET");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only this function's references; WebKit holds its own for as long as it still reads
  // the response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const PageFileTable* files) {
  const std::string scheme(kPageScheme);
  // The cast only fits the untyped data pointer, and the callback reads the table as const again.
  // No destroy function is given because the table is not owned here.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_scheme_request,
                                         const_cast<PageFileTable*>(files), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tumblora::platform
