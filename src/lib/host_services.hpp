// What the back end asks of the desktop host: events to the page, the default browser,
// native file dialogs, restart. The GTK host implements it; tests and the dev host have
// their own. Every member is safe to call from any thread; dialogs block the calling
// worker thread until the user answers (they run on the main thread).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"

namespace qh {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot: "fdx", "fountain"
};

class HostServices {
public:
    virtual ~HostServices() = default;

    // Sends `event` with `payload` to every listener of the page.
    virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;

    // Opens an address with the system's default handler. Fails with the opener's text.
    virtual VoidResult open_url(const std::string& url) = 0;

    // Native open dialog; nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> pick_open_file(const std::string& title,
                                                                 const std::vector<FileFilter>& filters) = 0;
    // Native save dialog with overwrite confirmation, opened in `folder` (none when empty);
    // nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> pick_save_file(const std::string& title,
                                                                 const std::string& suggested_name,
                                                                 const std::vector<FileFilter>& filters,
                                                                 const std::filesystem::path& folder) = 0;

    // Starts the program anew and ends this process; does not return on success.
    virtual void restart() = 0;
};

}  // namespace qh
