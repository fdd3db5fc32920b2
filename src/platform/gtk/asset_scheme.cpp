/*
 * Serves requests for the application's own scheme from the embedded asset table. Each request is
 * checked for the app origin, its path is percent-decoded and looked up, and the found bytes go to
 * WebKit as a 200 response. The response carries the content type, the length and the configured
 * content security policy as headers. Any failure finishes the request with a not-found error.
 */
#include "platform/gtk/asset_scheme.hpp"

#include <string>

#include "platform/assets.hpp"
#include "platform/bridge.hpp"

namespace tolvenar::platform::gtk {

namespace {

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    // data is the context pointer given at registration, read only as const.
    const auto& context = *static_cast<const config::Context*>(data);
    const config::AssetTable& assets = *context.assets;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Only the app's own host is served; anything else under the scheme is
    // not ours.
    if (uri == nullptr || origin_of(uri) != Origin::Local) {
        fail(request, G_IO_ERROR_NOT_FOUND, "not found");
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // A request with no path is served as "/".
    std::string path = raw_path != nullptr ? raw_path : "/";
    // When unescaping returns null, the undecoded path is kept.
    if (gchar* decoded = g_uri_unescape_string(path.c_str(), nullptr)) {
        path = decoded;
        g_free(decoded);
    }
    auto served = serve_asset(path, assets);
    if (!served) {
        fail(request, G_IO_ERROR_NOT_FOUND, "not found");
        return;
    }
    // The bytes move into a heap vector that GBytes frees through its free function when the last
    // reference drops. The memory stream keeps the body alive after the local reference is
    // released here.
    auto* bytes = new std::vector<std::uint8_t>(std::move(served->bytes));
    GBytes* body = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(),
        [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes);
    const gsize size = g_bytes_get_size(body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    g_bytes_unref(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    // Pages read the type from the headers too (fetch, module checks).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", served->content_type.c_str());
    soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
    if (const auto& policy = context.config.app.security.content_security_policy) {
        soup_message_headers_replace(headers, "Content-Security-Policy", policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Both references are dropped once the request is finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const config::Context& context) {
    // The const_cast only fits GLib's gpointer, and serve never writes through it. With no destroy
    // function the context is not owned here, so it must outlive the web context.
    webkit_web_context_register_uri_scheme(web_context, std::string(APP_SCHEME).c_str(), serve,
                                           const_cast<config::Context*>(&context), nullptr);
}

}  // namespace tolvenar::platform::gtk
