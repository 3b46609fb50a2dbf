// What the page sends and where it may go: the command bridge's script messages, the
// navigation policy, script dialogs and new windows, and the page's load events.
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

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    // Both are taken now: the value's context ends with this signal unless it is held.
    struct Pending {
        JSCContext* context;
        WebKitScriptMessageReply* reply;
    };
    auto pending = std::make_shared<Pending>(
        Pending {JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), webkit_script_message_reply_ref(reply)});
    auto answer = [pending](std::string text) {
        run_on_main([pending, text = std::move(text)] {
            JSCValue* result = jsc_value_new_string(pending->context, text.c_str());
            webkit_script_message_reply_return_value(pending->reply, result);
            g_object_unref(result);
            webkit_script_message_reply_unref(pending->reply);
            g_object_unref(pending->context);
        });
    };
    if (!jsc_value_is_string(value)) {
        answer(shape_reply(refusal(std::string(invalid_message_refusal))));
        return TRUE;
    }
    // The main thread only hands the text over: it is parsed and checked on the bridge's own
    // thread, and the parsed call comes back here to be routed, in the order the page sent it.
    std::shared_ptr<char> text(jsc_value_to_string(value), g_free);
    CallOrigin origin {std::string(main_window_label), is_app_uri(webkit_web_view_get_uri(g_host->view))};
    Bridge* bridge = g_host->bridge.get();
    g_host->parser->post([bridge, text = std::move(text), origin = std::move(origin), answer]() mutable {
        std::variant<Envelope, std::string> checked = bridge->check(text ? text.get() : "");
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

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    GtkWidget* box = gtk_message_dialog_new(
        g_host->window ? GTK_WINDOW(g_host->window) : nullptr, GTK_DIALOG_MODAL,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
        webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), std::string(product_name).c_str());
    gint response = gtk_dialog_run(GTK_DIALOG(box));
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    gtk_widget_destroy(box);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) g_host->events.clear();
    if (event == WEBKIT_LOAD_COMMITTED) test_report("load-committed");
    if (event == WEBKIT_LOAD_FINISHED) {
        test_report("load-finished", webkit_web_view_get_uri(view));
        run_test_script_once(view);
    }
}

}  // namespace qh::host
