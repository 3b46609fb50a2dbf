// Preloaded into the desktop program by e2e/run-start-race.sh: makes the race between the main
// thread registering GLib's D-Bus connection type and a worker's first Secret Service look-up
// certain instead of rare. The main thread waits 100 ms before it registers "GDBusConnection"
// (inside that type's one-time initialisation), every other thread 20 ms before a look-up. Each
// delay is noted as one line in the file named by QH_START_RACE_LOG, so that the test knows
// both happened.
#define _GNU_SOURCE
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
    char line[128];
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
