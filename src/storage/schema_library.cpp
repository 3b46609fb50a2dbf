#include "storage/schema_library.hpp"

#include <array>

namespace qh::storage {

namespace {

// Version 1: one row per known project file, and the application-wide settings.
constexpr std::string_view step_1 = R"sql(
CREATE TABLE projects (
    id TEXT PRIMARY KEY NOT NULL,
    title TEXT NOT NULL,
    kind TEXT NOT NULL,
    file_name TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    last_opened_at INTEGER,
    stats_json TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE settings (
    key TEXT PRIMARY KEY NOT NULL,
    value_json TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);
)sql";

// Version 2: the account a project syncs with; NULL for a local project.
constexpr std::string_view step_2 = R"sql(
ALTER TABLE projects ADD COLUMN cloud_owner_id TEXT;
)sql";

constexpr std::array<std::string_view, 2> steps {step_1, step_2};

}  // namespace

std::span<const std::string_view> library_schema_steps() { return steps; }

}  // namespace qh::storage
