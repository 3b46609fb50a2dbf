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

// A probe for the bridge's guards, in every frame of a test run (user scripts are not bound by
// the page's policy): a frame whose document carries <meta name="quillhaven-frame-probe"> calls
// the bridge as a frame can, without the key, reports the answers on the test channel and tells
// its parent it is done.
constexpr const char* frame_probe_source = R"JS(
if (window.top !== window && document.querySelector('meta[name="quillhaven-frame-probe"]')) {
  (async () => {
    const envelope = (key) => JSON.stringify({ cmd: "app_info", args: {}, key });
    const guessed = "0000000000000000000a";
    const answers = [];
    for (const text of [envelope(guessed), "1 " + guessed + "\n" + envelope(guessed)]) {
      try {
        answers.push(String(await window.webkit.messageHandlers.quillhaven.postMessage(text)));
      } catch (e) {
        answers.push("threw " + e);
      }
    }
    const bridge = typeof window.__QUILLHAVEN__;
    window.webkit.messageHandlers.quillhavenTest.postMessage(
      "frame-probe origin=" + self.origin + " bridge=" + bridge + " " + answers.join(" | "));
    window.parent.postMessage("quillhaven-frame-probed", "*");
  })();
}
)JS";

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

void add_test_frame_probe(WebKitUserContentManager* content) {
    WebKitUserScript* probe = webkit_user_script_new(frame_probe_source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
}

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
