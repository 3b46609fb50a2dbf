#include "commands/account.hpp"

#include <exception>

#include "account/base_url.hpp"
#include "account/http.hpp"
#include "account/session.hpp"
#include "lib/host_services.hpp"
#include "lib/log.hpp"
#include "commands/mod.hpp"
#include "state/app_state.hpp"
#include "state/sign_in_control.hpp"

namespace qh {
namespace {

const std::filesystem::path& library_dir(const AppState& state) { return state.paths.library_dir; }

}  // namespace

Result<AccountStatus> account_status_of(const AppState& state) {
    auto token = load_session();
    if (!token) {
        const AppError& error = token.error();
        log_error(account_command_log_target,
                  "[" + std::string(error_code(error.kind())) + "] " + display_app_error(error));
        return AccountStatus {};
    }
    if (!*token) return AccountStatus {};
    return AccountStatus {read_account_file(library_dir(state)), false};
}

Result<AccountStatus> account_refresh_of(const AppState& state) {
    auto token = QH_TRY(load_session());
    if (!token) return AccountStatus {};
    auto cached = read_account_file(library_dir(state));

    HttpClient agent = new_agent(state.version);
    HttpRequest request;
    request.url = api_base_url() + "/api/desktop/me";
    request.headers.emplace_back("Authorization", "Bearer " + *token);
    HttpOutcome outcome = agent.send(request);
    if (auto* failure = std::get_if<TransportFailure>(&outcome)) {
        log_info(http_log_target, "Konto nicht geprüft, offline: " + failure->description);
        return AccountStatus {cached, false};
    }
    const auto& answer = std::get<HttpResponse>(outcome);
    if (answer.status == 401) return AccountStatus {cached, true};
    if (answer.status != 200) {
        log_warn(http_log_target, "Kontoserver antwortet mit " + std::to_string(answer.status));
        return AccountStatus {cached, false};
    }
    auto user = [&]() -> Result<AccountUser> {
        auto value = QH_TRY(parse_strict_json(answer.body));
        if (!value.is_object()) return AppError::internal("invalid type: expected an object");
        auto member = value.find("user");
        if (member == value.end()) return AppError::internal("missing field `user`");
        auto parsed = account_user_from_json(*member);
        if (!parsed) return AppError::internal("field `user`: " + parsed.error().message());
        return parsed;
    }();
    if (!user) {
        log_warn(http_log_target, "Antwort des Kontoservers nicht lesbar: " + user.error().message());
        return AccountStatus {cached, false};
    }
    QH_TRY(write_account_file(library_dir(state), *user));
    return AccountStatus {std::move(user).value(), false};
}

Result<nlohmann::ordered_json> account_status(AppState& state) {
    return account_status_json(QH_TRY(account_status_of(state)));
}

Result<nlohmann::ordered_json> account_refresh(AppState& state) {
    return account_status_json(QH_TRY(account_refresh_of(state)));
}

Result<nlohmann::ordered_json> account_sign_out(AppState& state) {
    auto token = QH_TRY(load_session());
    if (token) {
        HttpClient agent = new_agent(state.version);
        HttpRequest request;
        request.method = "POST";
        request.url = api_base_url() + "/api/desktop/sign-out";
        request.headers.emplace_back("Authorization", "Bearer " + *token);
        HttpOutcome outcome = agent.send(request);
        if (auto* failure = std::get_if<TransportFailure>(&outcome))
            log_info(http_log_target, "Abmeldung nur auf diesem Gerät, Server nicht erreichbar: " + failure->description);
    }
    QH_TRY(delete_session());
    QH_TRY(delete_account_file(library_dir(state)));
    return nlohmann::ordered_json(nullptr);
}

Result<AccountUser> run_sign_in(const AppState& state, HostServices* host, const std::atomic<bool>& cancel,
                                const CallbackTimes& times) {
    std::string verifier = random_token(32);
    std::string challenge = pkce_challenge(verifier);
    std::string sign_in_state = random_token(16);

    auto listener = QH_TRY(bind_callback_listener());
    std::string base = api_base_url();
    std::string address = sign_in_address(base, listener.port, sign_in_state, challenge);
    std::string done = done_address(base);

    if (host != nullptr) {
        try {
            host->emit(std::string(sign_in_url_event), nlohmann::json(address));
        } catch (const std::exception& e) {
            log_warn(account_command_log_target, std::string("Anmeldelink nicht an die Oberfläche gegeben: ") + e.what());
        }
    } else {
        log_warn(account_command_log_target, "Anmeldelink nicht an die Oberfläche gegeben: kein Fenster");
    }
    open_sign_in_browser(host, address);

    auto callback = QH_TRY(await_browser_callback(listener, sign_in_state, cancel, done, times));

    Result<TokenResponse> exchanged = AppError::internal(std::string(sign_in_aborted_text));
    try {
        exchanged = exchange_sign_in_code(state.version, callback.code, verifier);
    } catch (...) {
        exchanged = AppError::internal(std::string(sign_in_aborted_text));
    }

    std::optional<AppError> failure;
    if (!exchanged) {
        failure = exchanged.error();
    } else if (auto stored = store_session_token(exchanged->token); !stored) {
        failure = stored.error();
    } else if (auto written = write_account_file(library_dir(state), exchanged->user); !written) {
        failure = written.error();
        // A sign-in reported as failed must not leave a session behind.
        if (auto removed = delete_session(); !removed)
            log_warn(account_command_log_target, "Anmeldung nicht zurückgenommen: " + removed.error().message());
    }

    write_browser_response(callback.connection, status_see_other, failure ? done + "?failed=1" : done);
    callback.connection.close();
    listener.socket.close();
    if (failure) return *failure;
    return std::move(exchanged).value().user;
}

Result<nlohmann::ordered_json> account_sign_in(AppState& state, SignInControl& control, HostServices& host) {
    // A newer sign-in sets the flag of the one before it, which then ends as cancelled.
    CancelFlag flag = QH_TRY(begin_sign_in(control));
    auto user = QH_TRY(run_sign_in(state, &host, *flag));
    return account_user_json(user);
}

Result<nlohmann::ordered_json> account_cancel_sign_in(SignInControl& control) {
    QH_TRY(cancel_sign_in(control));
    return nlohmann::ordered_json(nullptr);
}

void register_account_commands(CommandTable& table) {
    table.add("account_status", CommandKind::Blocking, account_status, arg::state());
    table.add("account_refresh", CommandKind::Blocking, account_refresh, arg::state());
    table.add("account_sign_out", CommandKind::Blocking, account_sign_out, arg::state());
    table.add("account_sign_in", CommandKind::Blocking, account_sign_in, arg::state(),
              arg::managed<SignInControl>("control"), arg::host());
    table.add("account_cancel_sign_in", CommandKind::Inline, account_cancel_sign_in,
              arg::managed<SignInControl>("control"));
}

}  // namespace qh
