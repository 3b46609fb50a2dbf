// Readers of the exact compact text this program writes for its two small JSON records (a
// document summary, the project statistics): one pass, no tree, no key set. They answer only
// for text in that one shape and answer none for anything else, which the general lenient
// readers then decide; where they answer, the answer is the one the general reader gives.
// Pure; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "storage/library.hpp"
#include "storage/project_rows.hpp"

namespace qh::storage {

// {"sceneCount":N,"wordCount":N,"pageEstimate":X,"characterCount":N}
std::optional<DocumentSummary> scan_document_summary(std::string_view text);

// {"documentCount":N,"sceneCount":N,"wordCount":N,"pageEstimate":X,
//  "lastEditedDocumentId":S|null,"lastEditedDocumentTitle":S|null}
// with S a string without escapes or control characters.
std::optional<ProjectStats> scan_project_stats(std::string_view text);

}  // namespace qh::storage
