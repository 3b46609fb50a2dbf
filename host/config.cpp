/*
 * Composes the app origin and two content policies, one for the app's own content and one that
 * also admits a local development server. Directives are separated by exactly "; " because
 * policy_with_script_hashes splits there to find script-src.
 */
#include "config.hpp"

namespace qh::host {

std::string app_origin() { return std::string(asset_scheme) + "://" + std::string(asset_host); }

std::string content_security_policy() {
    std::string ws(service_ws_origin);
    return "default-src 'self'; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self' data:; "
           "img-src 'self' data: blob:; "
           "connect-src ipc: http://ipc.localhost " + ws + " ws://127.0.0.1:8787 ws://127.0.0.1:8788; "
           "object-src 'none'; "
           "base-uri 'none'; "
           "form-action 'none'; "
           "frame-ancestors 'none'";
}

// Browsers ignore 'unsafe-inline' in a script-src that also lists hashes, so appending hashes to
// this policy would block inline scripts that match none of them.
std::string development_content_security_policy() {
    std::string ws(service_ws_origin);
    return "default-src 'self' http://localhost:1420; "
           "script-src 'self' 'unsafe-inline' http://localhost:1420; "
           "style-src 'self' 'unsafe-inline' http://localhost:1420; "
           "font-src 'self' data: http://localhost:1420; "
           "img-src 'self' data: blob: http://localhost:1420; "
           "connect-src ipc: http://ipc.localhost ws://localhost:1420 http://localhost:1420 " + ws +
           " ws://127.0.0.1:8787 ws://127.0.0.1:8788; "
           "object-src 'none'; "
           "base-uri 'none'; "
           "form-action 'none'; "
           "frame-ancestors 'none'";
}

}  // namespace qh::host
