#include "storage/migrations.hpp"

#include <string>

#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "storage/backup.hpp"
#include "storage/schema_library.hpp"
#include "storage/schema_project.hpp"

namespace qh::storage {

namespace {

AppError migration_error(std::string what, const AppError& cause) {
    return AppError::storage("Migration: " + what + ": " + cause.message());
}

}  // namespace

std::span<const std::string_view> schema_steps(SchemaKind kind) {
    return kind == SchemaKind::Library ? library_schema_steps() : project_schema_steps();
}

std::int64_t schema_target_version(SchemaKind kind) { return static_cast<std::int64_t>(schema_steps(kind).size()); }

VoidResult run_migrations(Connection& conn, SchemaKind kind, const std::filesystem::path& file_path,
                          const std::filesystem::path& backups_dir, std::int64_t now_ms) {
    const std::int64_t stored = QH_TRY(read_user_version(conn));
    const auto steps = schema_steps(kind);
    const std::int64_t target = schema_target_version(kind);

    if (stored > target)
        return AppError::unsupported_version("Die Datei stammt aus einer neueren Programmversion (Schema " +
                                             std::to_string(stored) + ", unterstützt bis " +
                                             std::to_string(target) + ").");
    if (stored == target) return {};
    if (stored >= 1) {
        std::filesystem::path backup = QH_TRY(backup_database(conn, file_path, backups_dir, stored, now_ms));
        log_info(migrations_log_target, "Backup vor Migration von Schema " + std::to_string(stored) +
                                            " angelegt: " + backup.string());
    }
    if (stored < 0) return AppError::storage("Migration: ungültige Schemaversion " + std::to_string(stored));

    auto tx = Transaction::begin(conn, Transaction::Mode::Deferred);
    if (!tx.ok()) return migration_error("Transaktion konnte nicht beginnen", tx.error());
    for (std::int64_t version = stored + 1; version <= target; ++version) {
        // A failure returns here; the transaction rolls back as it goes out of scope.
        auto step = conn.exec(steps[static_cast<std::size_t>(version - 1)]);
        if (!step.ok()) return migration_error("Schritt " + std::to_string(version) + " fehlgeschlagen", step.error());
    }
    auto set_version = conn.exec("PRAGMA user_version = " + std::to_string(target));
    if (!set_version.ok()) return migration_error("Schemaversion konnte nicht gesetzt werden", set_version.error());
    auto commit = tx->commit();
    if (!commit.ok()) return migration_error("Abschluss fehlgeschlagen", commit.error());
    return {};
}

}  // namespace qh::storage
