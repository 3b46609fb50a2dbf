// Every command family registers its commands here, by name. A family whose commands are not
// built yet is simply absent: its names are answered as unknown commands.
#include "commands/dispatcher.hpp"

namespace qh::commands {

// These declarations stand in for the families' headers, so each must match its definition in this
// namespace by name and parameter. The compiler cannot compare the two, and a mismatch surfaces
// only when the program is linked.
void register_app_commands(CommandTable& table);
void register_settings_commands(CommandTable& table);
void register_update_commands(CommandTable& table);
void register_dispatcher_commands(CommandTable& table);
void register_account_commands(CommandTable& table);
void register_asset_commands(CommandTable& table);
void register_document_commands(CommandTable& table);
void register_file_commands(CommandTable& table);
void register_snapshot_commands(CommandTable& table);
void register_ydoc_commands(CommandTable& table);
void register_project_commands(CommandTable& table);
void register_library_commands(CommandTable& table);
void register_cloud_base_commands(CommandTable& table);
void register_cloud_commands(CommandTable& table);
void register_proof_commands(CommandTable& table);
void register_server_commands(CommandTable& table);
void register_availability_commands(CommandTable& table);

// Hands the same table to one family after another, and each adds its own entries; the settings
// family, for instance, adds `settings_get_all` and `settings_set`. A new family needs both a
// declaration above and a call here. With the declaration alone the program still builds, but the
// family's names never reach the table.
void register_all_commands(CommandTable& table) {
    register_app_commands(table);
    register_settings_commands(table);
    register_update_commands(table);
    register_dispatcher_commands(table);
    register_account_commands(table);
    register_asset_commands(table);
    register_document_commands(table);
    register_file_commands(table);
    register_snapshot_commands(table);
    register_ydoc_commands(table);
    register_project_commands(table);
    register_library_commands(table);
    register_cloud_base_commands(table);
    register_cloud_commands(table);
    register_proof_commands(table);
    register_server_commands(table);
    register_availability_commands(table);
}

}  // namespace qh::commands
