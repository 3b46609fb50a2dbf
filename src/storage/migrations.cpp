#include "storage/migrations.hpp"

#include <string>

#include "lib/clock.hpp"
#include "lib/log.hpp"
#include "storage/backup.hpp"
#include "storage/schema_library.hpp"
#include "storage/schema_project.hpp"

namespace qh::storage {

namespace {

// A full disk is said as such: which step of the migration met it tells the user nothing.
AppError migration_error(std::string what, const AppError& cause) {
    if (is_disk_full(cause)) return cause;
    return AppError::storage("Migration: " + what + ": " + cause.message());
}

}  // namespace

std::span<const std::string_view> schema_steps(SchemaKind kind) {
    return kind == SchemaKind::Library ? library_schema_steps() : project_schema_steps();
}

std::int64_t schema_target_version(SchemaKind kind) { return static_cast<std::int64_t>(schema_steps(kind).size()); }

namespace {

// Refuses a version this kind cannot be brought to the target from.
VoidResult check_version(std::int64_t stored, std::int64_t target) {
    if (stored > target)
        return AppError::unsupported_version("Die Datei stammt aus einer neueren Programmversion (Schema " +
                                             std::to_string(stored) + ", unterstützt bis " +
                                             std::to_string(target) + ").");
    if (stored < 0) return AppError::storage("Migration: ungültige Schemaversion " + std::to_string(stored));
    return {};
}

// How often the version may change between the backup and the write lock before giving up:
// each change is another program's finished migration, so a second look finds the target.
constexpr int version_changes_max = 3;

AppError version_keeps_changing(std::int64_t last) {
    return AppError::storage("Migration: die Schemaversion ändert sich fortwährend (zuletzt " + std::to_string(last) + ")");
}

Result<std::int64_t> copy_version(const std::filesystem::path& copy) {
    Connection conn = QH_TRY(open_connection(copy.string(), open_read_write | open_no_mutex));
    return read_user_version(conn);
}

}  // namespace

VoidResult run_migrations(Connection& conn, SchemaKind kind, const std::filesystem::path& file_path,
                          const std::filesystem::path& backups_dir, std::int64_t now_ms) {
    const auto steps = schema_steps(kind);
    const std::int64_t target = schema_target_version(kind);
    std::int64_t stored = QH_TRY(read_user_version(conn));
    for (int attempt = 0;; ++attempt) {
        QH_TRY(check_version(stored, target));
        if (stored == target) return {};
        // VACUUM INTO cannot run inside a transaction: the copy comes first, and the version is
        // looked at again under the write lock.
        if (stored >= 1) {
            std::filesystem::path backup = QH_TRY(backup_database(conn, file_path, backups_dir, stored, now_ms));
            // Another program may have migrated the file between the read and the copy: a copy
            // of another schema is no backup of this one.
            const std::int64_t copied = QH_TRY(copy_version(backup));
            if (copied != stored) {
                std::error_code ec;
                std::filesystem::remove(backup, ec);
                if (attempt + 1 >= version_changes_max) return version_keeps_changing(copied);
                stored = QH_TRY(read_user_version(conn));
                continue;
            }
            log_info(migrations_log_target, "Backup vor Migration von Schema " + std::to_string(stored) +
                                                " angelegt: " + backup.string());
        }

        // IMMEDIATE: the write lock is taken (or waited for) before the version is read again, so
        // of two openers only the first migrates and the second finds the file at its target.
        auto tx = Transaction::begin(conn, Transaction::Mode::Immediate);
        if (!tx.ok()) return migration_error("Transaktion konnte nicht beginnen", tx.error());
        auto current = read_user_version(conn);
        if (!current.ok()) return migration_error("Schemaversion nicht lesbar", current.error());
        if (*current != stored) {
            // Another program migrated meanwhile; what it left is checked (and backed up) afresh.
            if (attempt + 1 >= version_changes_max) return version_keeps_changing(*current);
            stored = *current;
            continue;  // the transaction rolls back as it goes out of scope
        }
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
}

}  // namespace qh::storage
