// Binary payloads and Yjs document names of a project.
//
// Binary data crosses the command boundary as base64 text: the standard alphabet with canonical
// "=" padding and nothing else (no blanks, no line breaks, no URL-safe letters, the unused bits
// of the last character zero). `check_payload_size` judges a payload's size from the length of
// its text before decoding anything, so an oversized payload costs no decoding.
// `check_ydoc_name` decides which collaborative document names a project may store; it reads
// the project file (one SELECT) and writes nothing.
// Pure functions, safe from any thread; `check_ydoc_name` needs the caller to hold the
// project's "Projekt" lock (it is handed the locked connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "storage/library_state.hpp"
#include "storage/connection.hpp"

namespace qh::storage {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t ydoc_update_limit = 16ull * 1024 * 1024;  // 16 MiB
inline constexpr std::uint64_t ydoc_state_limit = 64ull * 1024 * 1024;   // 64 MiB
inline constexpr std::string_view ydoc_update_subject = "Das Update";
inline constexpr std::string_view ydoc_state_subject = "Der Dokumentstand";

inline constexpr std::string_view payload_too_large_infix = " ist zu groß (höchstens ";
inline constexpr std::string_view payload_too_large_suffix = " MB).";
inline constexpr std::string_view payload_not_encoded_suffix = " ist nicht gültig kodiert.";
inline constexpr std::string_view payload_empty_suffix = " ist leer.";
inline constexpr std::string_view unknown_doc_name_prefix = "Unbekannter Dokumentname: ";
inline constexpr std::string_view doc_not_found_prefix = "Dokument nicht gefunden: ";

// Strict standard base64 (RFC 4648, padded). nullopt for any text that is not the canonical
// encoding of some bytes; the empty text decodes to no bytes.
std::optional<Bytes> decode_base64_strict(std::string_view text);
// Standard padded base64 of `bytes`.
std::string encode_base64(const std::uint8_t* bytes, std::size_t size);
inline std::string encode_base64(const Bytes& bytes) { return encode_base64(bytes.data(), bytes.size()); }
inline std::string encode_base64(std::string_view bytes) {
    return encode_base64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The decoded bytes of `text`, never empty. Refuses, in this order, with InvalidInput:
//   (len / 4) * 3 > limit  → subject + " ist zu groß (höchstens " + limit / 1 MiB + " MB)."
//   not canonical base64   → subject + " ist nicht gültig kodiert."
//   no bytes               → subject + " ist leer."
Result<Bytes> check_payload_size(std::string_view text, std::uint64_t limit, std::string_view subject);

// A column that must hold a BLOB: any other storage class (NULL and TEXT included) is
// Storage "SQLite: …".
Result<std::string> read_blob_column(const Statement& row, int column);

// Accepts "project", "structure", "chat:" + exactly the handle's project id, and "document:" or
// "comments:" + the id of a row of `documents` (looked up as sent). Fails with InvalidInput
// "Ungültige ID: …" for a rest that is no UUID, NotFound "Dokument nicht gefunden: " + id for a
// missing row, Storage "SQLite: …" for a failed query and InvalidInput
// "Unbekannter Dokumentname: " + the first 64 characters of any other name.
// `conn` is the handle's connection, held under its lock by the caller.
VoidResult check_ydoc_name(const ProjectHandle& handle, Connection& conn, std::string_view name);

}  // namespace qh::storage
