// A full disk for SQLite, without a small file system: while a FullDisk lives it is SQLite's
// default file layer. It passes everything to the real one, but while `full` is set every write
// that would need new space fails the way a full disk fails: a write past a file's end or a
// growing truncate answers SQLITE_FULL, a new region of a WAL index an I/O error, with the
// system error ENOSPC. Writes inside a file's present size still succeed, as they do on a
// full disk. Reading is never refused.
#pragma once

#include <atomic>

struct sqlite3_vfs;

namespace qh::test {

class FullDisk {
public:
    explicit FullDisk(bool full = true);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void set_full(bool full) { m_full = full; }
    bool full() const { return m_full; }
    // How many writes were refused so far.
    int refused() const { return m_refused; }

private:
    friend struct FullDiskLayer;
    std::atomic<bool> m_full;
    std::atomic<int> m_refused {0};
    sqlite3_vfs* m_real {nullptr};
    sqlite3_vfs* m_vfs {nullptr};
};

}  // namespace qh::test
