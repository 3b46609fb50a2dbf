// What the page sends and where it may go: the command bridge's script messages, the
// navigation policy, script dialogs and new windows, and the page's load events.
#include <chrono>

#include "config.hpp"
#include "gtk_host.hpp"
#include "main_thread.hpp"
#include "test_report.hpp"

namespace qh::host {

bool is_app_uri(const char* uri) {
    if (!uri) return false;
    std::string prefix = app_origin() + "/";
    std::string_view u(uri);
    return u.starts_with(prefix) || u == app_origin();
}

bool is_web_uri(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

namespace {

// WebKit makes the page's messages in one shared script context and drops it once no message
// came for this long; a value made later in a context held from a message lands in a dropped
// one and corrupts WebKit's heap. Replies are therefore made within the message's signal only;
// the test report names any made in another context or after this time.
constexpr auto message_context_lifetime = std::chrono::seconds(10);
JSCContext* g_latest_context = nullptr;  // compared only, never used
std::chrono::steady_clock::time_point g_latest_message_at;

void note_message(JSCValue* value) {
    g_latest_context = jsc_value_get_context(value);
    g_latest_message_at = std::chrono::steady_clock::now();
}

// Answers the message now, with a reply text or with null (the result follows by the call's id).
void acknowledge(JSCValue* message, WebKitScriptMessageReply* reply, const std::string* text) {
    JSCContext* context = jsc_value_get_context(message);
    if (test_report_enabled()) {
        auto idle = std::chrono::steady_clock::now() - g_latest_message_at;
        if (context != g_latest_context || idle >= message_context_lifetime - std::chrono::seconds(1))
            test_report("reply-stale-context",
                        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(idle).count()) +
                            " ms after the latest message");
    }
    JSCValue* answer = text ? jsc_value_new_string(context, text->c_str()) : jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
}

// Hands a call's reply to the page that made it, as events go; a page loaded since never sees it.
void deliver(std::uint64_t page, std::uint64_t id, const std::string& text) {
    std::string script = reply_script(id, text);
    run_on_main([page, script = std::move(script)] {
        if (!g_host || !g_host->view || g_host->page_loads != page) return;
        webkit_web_view_evaluate_javascript(g_host->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

}  // namespace

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    note_message(value);
    if (!jsc_value_is_string(value)) {
        std::string refused = shape_reply(refusal(std::string(invalid_message_refusal)));
        acknowledge(value, reply, &refused);
        return TRUE;
    }
    std::shared_ptr<char> text(jsc_value_to_string(value), g_free);
    Bridge* bridge = g_host->bridge.get();
    // The head is read here: what lacks the key (another frame's message) is refused at once and
    // never reaches the page's own calls.
    std::optional<MessageHead> head = parse_message_head(text ? text.get() : "");
    if (!head || !same_key(head->key, bridge->invoke_key())) {
        std::string refused =
            shape_reply(refusal(std::string(head ? invalid_key_refusal : invalid_message_refusal)));
        test_report("call-refused", refused);
        acknowledge(value, reply, &refused);
        return TRUE;
    }
    acknowledge(value, reply, nullptr);
    std::uint64_t page = g_host->page_loads;
    std::uint64_t id = head->id;
    auto answer = [page, id](std::string reply_text) { deliver(page, id, reply_text); };
    // The main thread only hands the text over: it is parsed and checked on the bridge's own
    // thread, and the parsed call comes back here to be routed, in the order the page sent it.
    CallOrigin origin {std::string(main_window_label), is_app_uri(webkit_web_view_get_uri(g_host->view))};
    g_host->parser->post([bridge, text = std::move(text), at = head->envelope_at, origin = std::move(origin),
                          answer]() mutable {
        std::variant<Envelope, std::string> checked = bridge->check(std::string_view(text.get() + at));
        text.reset();
        if (auto* refused = std::get_if<std::string>(&checked)) {
            answer(std::move(*refused));
            return;
        }
        run_on_main([bridge, call = std::move(std::get<Envelope>(checked)), origin, answer]() mutable {
            // The first call marks when the back end was first asked for something.
            static bool first_reported = false;
            if (!first_reported && test_report_enabled()) {
                first_reported = true;
                test_report("call", call.cmd);
            }
            bridge->route(call.cmd, std::move(call.args), origin, [answer](Reply r) { answer(shape_reply(r)); });
        });
    });
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_app_uri(uri) || target == "about:blank" || target == "about:srcdoc")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Everything else stays out of the window; a web link the user followed opens in the browser.
    if (is_web_uri(target) && webkit_navigation_action_is_user_gesture(action))
        (void)g_host->services->open_url(std::string(target));
    test_report("navigation-refused", target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

namespace {

void on_script_dialog_response(GtkDialog* box, gint response, gpointer data) {
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    test_report("script-dialog-answered", response == GTK_RESPONSE_OK ? "ok" : "cancel");
    gtk_widget_destroy(GTK_WIDGET(box));
}

// However the box goes (answered, or with the window), the page's dialog ends with it.
void on_script_dialog_box_destroyed(GtkWidget*, gpointer data) {
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
}

}  // namespace

// Alert and confirm are answered from the box's own response, without a loop of their own
// inside WebKit's signal.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    GtkWidget* box = gtk_message_dialog_new(
        g_host->window ? GTK_WINDOW(g_host->window) : nullptr, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), std::string(product_name).c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    g_signal_connect(box, "response", G_CALLBACK(on_script_dialog_response), dialog);
    g_signal_connect(box, "destroy", G_CALLBACK(on_script_dialog_box_destroyed), webkit_script_dialog_ref(dialog));
    gtk_widget_show(box);
    test_report("script-dialog", type == WEBKIT_SCRIPT_DIALOG_ALERT ? "alert" : "confirm");
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) {
        g_host->events.clear();
        ++g_host->page_loads;
    }
    if (event == WEBKIT_LOAD_COMMITTED) test_report("load-committed");
    if (event == WEBKIT_LOAD_FINISHED) {
        test_report("load-finished", webkit_web_view_get_uri(view));
        run_test_script_once(view);
    }
}

}  // namespace qh::host
