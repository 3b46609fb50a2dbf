// Preloaded into the desktop program by e2e/run-start-race.sh: makes the race between the main
// thread registering GLib's D-Bus connection type and a worker's first Secret Service look-up
// certain instead of rare. The main thread waits 100 ms before it registers "GDBusConnection"
// (inside that type's one-time initialisation), every other thread 20 ms before a look-up. Each
// delay is noted as one line in the file named by QH_START_RACE_LOG, so that the test knows
// both happened.
// It also notes every change of the environment made while the process has a second thread:
// `setenv` may move the variables' array while another thread reads it with `getenv`.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef unsigned long qh_gtype;
typedef qh_gtype (*register_fn)(qh_gtype, const char*, unsigned, void*, unsigned, void*, int);
typedef char* (*lookup_fn)(const void*, void*, void*, void**);

static int on_main_thread(void) { return syscall(SYS_gettid) == getpid(); }

static void pause_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

static void note(const char* what) {
    const char* file = getenv("QH_START_RACE_LOG");
    if (!file || !*file) return;
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[384];
    int n = snprintf(line, sizeof line, "%s %ld\n", what, (long)syscall(SYS_gettid));
    if (n > 0) (void)!write(fd, line, (size_t)n);
    close(fd);
}

qh_gtype g_type_register_static_simple(qh_gtype parent, const char* name, unsigned class_size, void* class_init,
                                       unsigned instance_size, void* instance_init, int flags) {
    static register_fn real;
    if (!real) real = (register_fn)dlsym(RTLD_NEXT, "g_type_register_static_simple");
    if (name && strcmp(name, "GDBusConnection") == 0 && on_main_thread()) {
        note("main-registers-GDBusConnection");
        pause_ms(100);
    }
    return real(parent, name, class_size, class_init, instance_size, instance_init, flags);
}

char* secret_password_lookupv_sync(const void* schema, void* attributes, void* cancellable, void** error) {
    static lookup_fn real;
    if (!real) real = (lookup_fn)dlsym(RTLD_NEXT, "secret_password_lookupv_sync");
    if (!on_main_thread()) {
        note("worker-looks-up");
        pause_ms(20);
    }
    return real(schema, attributes, cancellable, error);
}

// The number of the process's threads; `names` gets the names of those but the main one.
static int thread_count(char* names, size_t size) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    size_t used = 0;
    names[0] = 0;
    for (struct dirent* entry; (entry = readdir(tasks)) != NULL;) {
        if (entry->d_name[0] == '.') continue;
        count += 1;
        if (atol(entry->d_name) == (long)getpid()) continue;
        char path[64], name[32] = "";
        snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ssize_t n = read(fd, name, sizeof name - 1);
            close(fd);
            if (n > 0) name[n - 1] = 0;
        }
        int wrote = snprintf(names + used, size - used, "%s%s", used ? "," : "", name);
        if (wrote > 0 && (size_t)wrote < size - used) used += (size_t)wrote;
    }
    closedir(tasks);
    return count;
}

static void note_environment_change(const char* call, const char* name) {
    char names[160];
    int threads = thread_count(names, sizeof names);
    if (threads <= 1) return;
    char what[320];
    snprintf(what, sizeof what, "environment-changed-beside-threads pid=%ld %s(%.40s) threads=%d (%s)", (long)getpid(),
             call, name ? name : "", threads, names);
    note(what);
}

typedef int (*setenv_fn)(const char*, const char*, int);
typedef int (*unsetenv_fn)(const char*);
typedef int (*putenv_fn)(char*);

int setenv(const char* name, const char* value, int overwrite) {
    static setenv_fn real;
    if (!real) real = (setenv_fn)dlsym(RTLD_NEXT, "setenv");
    note_environment_change("setenv", name);
    return real(name, value, overwrite);
}

int unsetenv(const char* name) {
    static unsetenv_fn real;
    if (!real) real = (unsetenv_fn)dlsym(RTLD_NEXT, "unsetenv");
    note_environment_change("unsetenv", name);
    return real(name);
}

int putenv(char* assignment) {
    static putenv_fn real;
    if (!real) real = (putenv_fn)dlsym(RTLD_NEXT, "putenv");
    note_environment_change("putenv", assignment);
    return real(assignment);
}
