// The test-script driver (QUILLHAVEN_TEST_SCRIPT): runs the script in the page once and writes
// its progress and outcome into the test report.
#include <cstdlib>

#include "gtk_host.hpp"
#include "test_report.hpp"

namespace qh::host {

// A progress message of the test script; it becomes one report line so the test can act on it.
gboolean on_test_step(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* text = jsc_value_to_string(value);
    test_report("script-step", text ? text : "");
    g_free(text);
    JSCValue* done = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
    webkit_script_message_reply_return_value(reply, done);
    g_object_unref(done);
    return TRUE;
}

namespace {

void on_test_script_done(GObject* object, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (!value) {
        test_report("script-error", error ? error->message : "the script failed without a message");
        g_clear_error(&error);
        return;
    }
    std::string text;
    if (jsc_value_is_string(value)) {
        char* s = jsc_value_to_string(value);
        text = s ? s : "";
        g_free(s);
    } else if (!jsc_value_is_undefined(value)) {
        char* json = jsc_value_to_json(value, 0);
        text = json ? json : "";
        g_free(json);
    }
    g_object_unref(value);
    test_report("script-ok", text);
}

}  // namespace

// Runs the script once, as the body of an async function in the page's own world, after the
// first page of the app origin has loaded; the outcome is awaited and reported.
void run_test_script_once(WebKitWebView* view) {
    static bool started = false;
    if (started || !test_script_enabled() || !is_app_uri(webkit_web_view_get_uri(view))) return;
    started = true;
    Result<std::string> source = read_test_script();
    if (!source) {
        test_report("script-error", source.error().message());
        return;
    }
    webkit_web_view_call_async_javascript_function(view, source->c_str(), static_cast<gssize>(source->size()), nullptr,
                                                   nullptr, std::getenv("QUILLHAVEN_TEST_SCRIPT"), nullptr,
                                                   on_test_script_done, nullptr);
}

}  // namespace qh::host
