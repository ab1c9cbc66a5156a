/*
 * A host program that knows the client library only by its file name and its
 * exports' C signatures: it loads libNQNetClient_c.so with dlopen, starts the
 * library, logs in to a server, runs one JSON command and cleans up.
 *
 *   nqnet_dlopen_check HOST PORT USER PASSWORD
 *
 * Prints one line per step ("startup=1", "login=0", "command=0", "reply=...",
 * "cleanup") and exits with 0 when every step worked.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef int (*StartupFn)(uint32_t, uint32_t, void*, uint32_t);
typedef void (*CleanupFn)(void);
typedef int (*LoginFn)(const char*, int, const char*, const char*, char*, int);
typedef int (*CommandFn)(const char*, int, const char*, const char*, char**, int*);
typedef void (*FreeFn)(char*);

static void* Need(void* lib, const char* name) {
    void* fn = dlsym(lib, name);
    if (!fn) fprintf(stderr, "missing export %s\n", name);
    return fn;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s HOST PORT USER PASSWORD\n", argv[0]);
        return 2;
    }
    const char* host = argv[1];
    const int port = atoi(argv[2]);
    void* lib = dlopen("libNQNetClient_c.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    StartupFn startup = (StartupFn)Need(lib, "NQNET_Startup");
    CleanupFn cleanup = (CleanupFn)Need(lib, "NQNET_Cleanup");
    LoginFn login = (LoginFn)Need(lib, "NQNET_EGServerLoginEx");
    CommandFn command = (CommandFn)Need(lib, "NQNET_KDXServerCommand");
    FreeFn freeBuffer = (FreeFn)Need(lib, "NQNET_FreeBuffer");
    if (!startup || !cleanup || !login || !command || !freeBuffer) return 2;

    int ok = 1;
    const int started = startup(0, 0, NULL, 0);
    printf("startup=%d\n", started);
    ok = ok && started == 1;
    char cookie[128] = {0};
    const int loggedIn = login(host, port, argv[3], argv[4], cookie, (int)sizeof cookie);
    printf("login=%d\n", loggedIn);
    ok = ok && loggedIn == 0;
    char envelope[256];
    snprintf(envelope, sizeof envelope, "{\"cmd\":34,\"cookie\":\"%s\",\"data\":\"{}\"}", cookie);
    char* reply = NULL;
    int length = 0;
    const int sent = command(host, port, cookie, envelope, &reply, &length);
    printf("command=%d\n", sent);
    printf("reply=%s\n", reply ? reply : "");
    ok = ok && sent == 0 && reply != NULL;
    freeBuffer(reply);
    cleanup();
    printf("cleanup\n");
    fflush(stdout);
    dlclose(lib);
    return ok ? 0 : 1;
}
