/*
 * Puts a wrapper in front of SQLite's default VFS and passes calls on to the real layer unless
 * they would need new space while the disk counts as full. FullDisk registers the wrapper, open
 * pairs each file with a real one, and the functions of FullDiskLayer find the real file or layer
 * again from the pointer SQLite passes. The flag and the counter are reached through `active`; the
 * error number is kept per thread. Open connections after constructing a FullDisk and close them
 * before it is destroyed, since they hold a pointer to its sqlite3_vfs.
 */
#include "support/full_disk.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace qh::test {

namespace {

FullDisk* active = nullptr;
// Lets last_error report the refusal later, when errno may have changed. Write, truncate and
// shm_map clear it first, so that a later real failure there is not reported as a full disk.
thread_local int refused_errno = 0;

struct File {
    // Has to be the first member: SQLite sees only this part, and its pointer is cast back to
    // File.
    sqlite3_file base;
    sqlite3_file* real;  // the real layer's file, in the same allocation after this one
};

sqlite3_file* real_of(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

}  // namespace

// The file layer's functions; a friend, so that they read the active FullDisk's state.
struct FullDiskLayer {
    static bool full() { return active && active->m_full; }

    // Called only after full() was true, so `active` is set.
    static int refuse(int code) {
        ++active->m_refused;
        refused_errno = ENOSPC;
        errno = ENOSPC;
        return code;
    }

    static int close(sqlite3_file* f) {
        sqlite3_file* real = real_of(f);
        // No methods means the real open left nothing to close.
        return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    }
    static int read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
        return real_of(f)->pMethods->xRead(real_of(f), buf, amount, offset);
    }
    static int write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
        refused_errno = 0;
        sqlite3_file* real = real_of(f);
        if (full()) {
            sqlite3_int64 size = 0;
            // What counts is where the write ends. In a file of 8192 bytes, 4096 bytes at offset
            // 4096 end at 8192 and pass, while the same at offset 8192 would end at 12288 and are
            // refused. If the size can't be read, the write is refused as well.
            if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || offset + amount > size) return refuse(SQLITE_FULL);
        }
        return real->pMethods->xWrite(real, buf, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size) {
        refused_errno = 0;
        sqlite3_file* real = real_of(f);
        if (full()) {
            sqlite3_int64 now = 0;
            if (real->pMethods->xFileSize(real, &now) != SQLITE_OK || size > now) return refuse(SQLITE_FULL);
        }
        return real->pMethods->xTruncate(real, size);
    }
    static int sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
    static int file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
    static int lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
    static int check_reserved(sqlite3_file* f, int* out) {
        return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
    }
    static int control(sqlite3_file* f, int op, void* arg) {
        // A size hint makes the real layer allocate ahead: on a full disk that fails too.
        if (op == SQLITE_FCNTL_SIZE_HINT && full()) return refuse(SQLITE_FULL);
        return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
    }
    static int sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
    static int characteristics(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
    static int shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        refused_errno = 0;
        sqlite3_file* real = real_of(f);
        if (!full() || !extend) return real->pMethods->xShmMap(real, region, size, extend, out);
        // Only a region that exists already can be had without space.
        int rc = real->pMethods->xShmMap(real, region, size, 0, out);
        // Without extend, a missing region is no error: the call answers SQLITE_OK with a null
        // pointer, so only the pointer tells the two cases apart.
        if (rc != SQLITE_OK || *out) return rc;
        return refuse(SQLITE_IOERR_SHMSIZE);
    }
    static int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
        return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
    }
    static void shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
    static int shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
    static int fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
    }
    static int unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return real_of(f)->pMethods->xUnfetch(real_of(f), offset, page);
    }

    static const sqlite3_io_methods* methods() {
        // The order is that of sqlite3_io_methods. Version 3 tells SQLite that the shared-memory
        // and fetch entries may be called, so the real file's methods must have them too. Being
        // static, the table serves every file.
        static const sqlite3_io_methods table = {
            3, close, read, write, truncate, sync, file_size, lock, unlock, check_reserved, control, sector_size,
            characteristics, shm_map, shm_lock, shm_barrier, shm_unmap, fetch, unfetch,
        };
        return &table;
    }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
        auto* self = static_cast<FullDisk*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // The null pMethods left by this is how open and close recognise a file the real layer did
        // not open.
        std::memset(file->real, 0, static_cast<std::size_t>(self->m_real->szOsFile));
        int rc = self->m_real->xOpen(self->m_real, name, file->real, flags, out_flags);
        // The wrapper is closed whenever the real file has methods, even after a failed open.
        file->base.pMethods = file->real->pMethods ? methods() : nullptr;
        return rc;
    }
    // The real layer has to receive its own sqlite3_vfs, because pAppData in the wrapper's points
    // to the FullDisk.
    static sqlite3_vfs* real(sqlite3_vfs* vfs) { return static_cast<FullDisk*>(vfs->pAppData)->m_real; }
    static int remove(sqlite3_vfs* vfs, const char* name, int sync) { return real(vfs)->xDelete(real(vfs), name, sync); }
    static int access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
        return real(vfs)->xAccess(real(vfs), name, flags, out);
    }
    static int full_name(sqlite3_vfs* vfs, const char* name, int n, char* out) {
        return real(vfs)->xFullPathname(real(vfs), name, n, out);
    }
    static void* dl_open(sqlite3_vfs* vfs, const char* name) { return real(vfs)->xDlOpen(real(vfs), name); }
    static void dl_error(sqlite3_vfs* vfs, int n, char* out) { real(vfs)->xDlError(real(vfs), n, out); }
    static void (*dl_sym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
        return real(vfs)->xDlSym(real(vfs), handle, symbol);
    }
    static void dl_close(sqlite3_vfs* vfs, void* handle) { real(vfs)->xDlClose(real(vfs), handle); }
    static int randomness(sqlite3_vfs* vfs, int n, char* out) { return real(vfs)->xRandomness(real(vfs), n, out); }
    static int sleep(sqlite3_vfs* vfs, int micros) { return real(vfs)->xSleep(real(vfs), micros); }
    static int current_time(sqlite3_vfs* vfs, double* out) { return real(vfs)->xCurrentTime(real(vfs), out); }
    static int last_error(sqlite3_vfs* vfs, int n, char* out) {
        if (refused_errno) return refused_errno;
        return real(vfs)->xGetLastError(real(vfs), n, out);
    }
    static int current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
        return real(vfs)->xCurrentTimeInt64(real(vfs), out);
    }
};

FullDisk::FullDisk(bool full) : m_full(full) {
    // A second one would find the first as the default layer, wrap it and take over `active`.
    if (active) throw std::logic_error("one FullDisk at a time");
    m_real = sqlite3_vfs_find(nullptr);
    // xCurrentTimeInt64, which is forwarded, exists from version 2 on.
    if (!m_real || m_real->iVersion < 2) throw std::runtime_error("no default SQLite file layer");
    m_vfs = new sqlite3_vfs {};
    *m_vfs = *m_real;
    m_vfs->iVersion = 2;  // no system-call overrides
    // SQLite allocates this many bytes per file, so both structures must fit: with a File of 16
    // bytes and a real file of 120, it is 136.
    m_vfs->szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
    m_vfs->zName = "qh-full-disk";
    m_vfs->pAppData = this;
    m_vfs->xOpen = FullDiskLayer::open;
    m_vfs->xDelete = FullDiskLayer::remove;
    m_vfs->xAccess = FullDiskLayer::access;
    m_vfs->xFullPathname = FullDiskLayer::full_name;
    m_vfs->xDlOpen = FullDiskLayer::dl_open;
    m_vfs->xDlError = FullDiskLayer::dl_error;
    m_vfs->xDlSym = FullDiskLayer::dl_sym;
    m_vfs->xDlClose = FullDiskLayer::dl_close;
    m_vfs->xRandomness = FullDiskLayer::randomness;
    m_vfs->xSleep = FullDiskLayer::sleep;
    m_vfs->xCurrentTime = FullDiskLayer::current_time;
    m_vfs->xGetLastError = FullDiskLayer::last_error;
    m_vfs->xCurrentTimeInt64 = FullDiskLayer::current_time_int64;
    m_vfs->pNext = nullptr;
    active = this;
    sqlite3_vfs_register(m_vfs, 1);
}

FullDisk::~FullDisk() {
    // The wrapper leaves SQLite's list before its memory is freed; registering the real layer with
    // 1 makes it the default again.
    sqlite3_vfs_unregister(m_vfs);
    sqlite3_vfs_register(m_real, 1);
    active = nullptr;
    delete m_vfs;
}

}  // namespace qh::test
