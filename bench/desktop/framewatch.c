/* Watches the X screen for a frame that matches a reference grab, for timing what a user sees.
 *   framewatch grab OUT                       the root window now, raw BGRX, to OUT
 *   framewatch launch REF TIMEOUT_MS -- CMD…  starts CMD in a session of its own; prints "ms pid" once
 *                                             painted (CMD keeps running; pid leads its group)
 *   framewatch key REF TIMEOUT_MS ACTION      does ACTION (XTest); prints "ms" once painted. ACTION is
 *                                             a keysym or "wheelup"/"wheeldown" (where the pointer
 *                                             is), after modifiers: "ctrl+End", "shift+g",
 *                                             "ctrl+wheelup"
 *   framewatch do ACTION                      does ACTION and returns
 *   framewatch wm                             a minimal window manager until killed: every window
 *                                             full screen and focused, as the viewers are compared
 *   framewatch wm keep                        the same, but every window keeps the size it asks for
 * "Painted": 90 % of the reference's ink pixels (strong red, the colour of the bench documents'
 * text and scanned marks) show their reference colour. The watch waits for the server's damage
 * reports and grabs the screen (XShm of the whole root) after each batch; a paint's time is when
 * the last damage before the matching grab reached the watch, or the grab's end where damage came
 * in during the grab (the watch then grabs again at once). Grabbing back to back instead loaded
 * the server with copies of the screen while the program drew and timed in steps of one grab
 * (15-20 ms). (The damage reports' own
 * timestamps are the server's last input time, not the drawing's.) The mean and longest grab are
 * printed on stderr as "grab ms"; "-1" when the timeout passes. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

int XTestFakeKeyEvent(Display*, unsigned int, Bool, unsigned long);
int XTestFakeButtonEvent(Display*, unsigned int, Bool, unsigned long);

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static Display* dpy;
static XImage* img;
static XShmSegmentInfo shm;
static int W, H;
static int damageBase;

static void openShm(void)
{
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "framewatch: no display\n");
        exit(2);
    }
    const int s = DefaultScreen(dpy);
    W = DisplayWidth(dpy, s);
    H = DisplayHeight(dpy, s);
    img = XShmCreateImage(dpy, DefaultVisual(dpy, s), DefaultDepth(dpy, s), ZPixmap, NULL, &shm, W, H);
    shm.shmid = shmget(IPC_PRIVATE, img->bytes_per_line * img->height, IPC_CREAT | 0600);
    shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, NULL); /* goes away with the last detach */
    int damageError;
    if (!XDamageQueryExtension(dpy, &damageBase, &damageError)) {
        fprintf(stderr, "framewatch: the server has no DAMAGE extension\n");
        exit(2);
    }
    XDamageCreate(dpy, DefaultRootWindow(dpy), XDamageReportRawRectangles);
    XSync(dpy, False);
}

static void grab(void) { XShmGetImage(dpy, DefaultRootWindow(dpy), img, 0, 0, AllPlanes); }

static size_t frameBytes(void) { return (size_t)img->bytes_per_line * img->height; }

/* Offsets of the reference's ink pixels; their count in *n. */
static unsigned* inkOf(const unsigned char* ref, size_t bytes, size_t* n)
{
    unsigned* out = malloc(bytes / 4 * sizeof(unsigned));
    *n = 0;
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const int b = ref[i], g = ref[i + 1], r = ref[i + 2];
        if (r > 150 && g < 110 && b < 110)
            out[(*n)++] = (unsigned)i;
    }
    return out;
}

static double matchShare(const unsigned char* ref, const unsigned* ink, size_t n)
{
    const unsigned char* cur = (const unsigned char*)img->data;
    size_t same = 0;
    for (size_t k = 0; k < n; ++k) {
        const unsigned i = ink[k];
        const int d = abs(cur[i] - ref[i]) + abs(cur[i + 1] - ref[i + 1]) + abs(cur[i + 2] - ref[i + 2]);
        same += d < 48;
    }
    return n ? (double)same / n : 0;
}

static unsigned char* readRef(const char* path, size_t bytes)
{
    FILE* f = fopen(path, "rb");
    unsigned char* ref = malloc(bytes);
    if (!f || fread(ref, 1, bytes, f) != bytes) {
        fprintf(stderr, "framewatch: bad reference %s\n", path);
        exit(2);
    }
    fclose(f);
    return ref;
}

/* Reads every event queued or waiting; true if one was damage. */
static int drainDamage(void)
{
    int damaged = 0;
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        damaged |= e.type == damageBase + XDamageNotify;
    }
    return damaged;
}

/* Grabs after each batch of damage until painted or timeout; ms from t0 (nowMs) to the paint of
 * the matching frame, or -1. */
static double watch(const unsigned char* ref, double t0, double timeoutMs)
{
    size_t n;
    unsigned* ink = inkOf(ref, frameBytes(), &n);
    if (n < 200) {
        fprintf(stderr, "framewatch: reference has no ink (%zu pixels)\n", n);
        exit(2);
    }
    double spent = 0, worst = 0, drawn = t0;
    int grabs = 0;
    for (int dirty = 1;;) {
        if (dirty) {
            const double g0 = nowMs();
            grab();
            const double g1 = nowMs();
            spent += g1 - g0;
            if (g1 - g0 > worst)
                worst = g1 - g0;
            ++grabs;
            /* Damage that came in during the grab may or may not be in the frame: count the end.
             * XPending, not QLength: the reply may have brought events the client library holds
             * unread, which poll() below would never see. */
            dirty = drainDamage();
            if (dirty)
                drawn = g1;
            if (matchShare(ref, ink, n) >= 0.90) {
                fprintf(stderr, "grab ms %.1f avg %.1f max\n", spent / grabs, worst);
                free(ink);
                return drawn - t0;
            }
        }
        const double left = timeoutMs - (nowMs() - t0);
        if (left <= 0)
            break;
        /* Drawn during the grab: grab again now. Waiting for more damage timed such a frame by
         * whatever the program drew next (renders ahead, a blinking cursor), or not at all. */
        if (dirty)
            continue;
        struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
        if (poll(&pfd, 1, (int)left + 1) < 0 && errno != EINTR)
            break;
        if (drainDamage()) {
            drawn = nowMs();
            dirty = 1;
        }
    }
    free(ink);
    return -1;
}

/* Every top-level window mapped full screen with the keyboard focus; size requests refused. */
static int ignoreError(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    return 0; /* windows come and go under a window manager's feet */
}

/* keep: windows keep the size they ask for (placed at the top left), else every one is full screen. */
static int runWm(int keep)
{
    XSetErrorHandler(ignoreError);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(dpy, False);
    for (;;) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapRequest) {
            if (keep)
                XMoveWindow(dpy, e.xmaprequest.window, 0, 0);
            else
                XMoveResizeWindow(dpy, e.xmaprequest.window, 0, 0, W, H);
            XMapRaised(dpy, e.xmaprequest.window);
        } else if (e.type == MapNotify && !e.xmap.override_redirect) {
            XSetInputFocus(dpy, e.xmap.window, RevertToPointerRoot, CurrentTime);
        } else if (e.type == ConfigureRequest) {
            const XConfigureRequestEvent* r = &e.xconfigurerequest;
            XWindowChanges c = {0, 0, keep ? r->width : W, keep ? r->height : H, 0, 0, 0};
            XConfigureWindow(dpy, r->window, CWX | CWY | CWWidth | CWHeight, &c);
        }
        XFlush(dpy);
    }
    return 0;
}

/* Does ACTION (see the head of this file) and returns the time it was sent; exits on a name
 * the server does not know. */
static double act(const char* action)
{
    char words[128];
    snprintf(words, sizeof words, "%s", action);
    KeyCode mods[4];
    int nmods = 0;
    char* last = words;
    for (char* plus; (plus = strchr(last, '+')) && plus[1] && nmods < 4; last = plus + 1) {
        *plus = 0;
        const char* name = !strcmp(last, "ctrl")    ? "Control_L"
                           : !strcmp(last, "shift") ? "Shift_L"
                           : !strcmp(last, "alt")   ? "Alt_L"
                                                    : last;
        mods[nmods++] = XKeysymToKeycode(dpy, XStringToKeysym(name));
    }
    const int button = !strcmp(last, "wheelup") ? 4 : !strcmp(last, "wheeldown") ? 5 : 0;
    const KeyCode code = button ? 0 : XKeysymToKeycode(dpy, XStringToKeysym(last));
    if (!button && !code) {
        fprintf(stderr, "framewatch: no key %s\n", last);
        exit(2);
    }
    for (int i = 0; i < nmods; ++i)
        XTestFakeKeyEvent(dpy, mods[i], True, 0);
    XSync(dpy, False); /* the modifiers are down before the key itself is timed */
    const double t0 = nowMs();
    if (button) {
        XTestFakeButtonEvent(dpy, button, True, 0);
        XTestFakeButtonEvent(dpy, button, False, 0);
    } else {
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
    }
    for (int i = nmods - 1; i >= 0; --i)
        XTestFakeKeyEvent(dpy, mods[i], False, 0);
    XFlush(dpy);
    return t0;
}

int main(int argc, char** argv)
{
    if ((argc == 2 || argc == 3) && !strcmp(argv[1], "wm")) {
        dpy = XOpenDisplay(NULL);
        if (!dpy)
            return 2;
        W = DisplayWidth(dpy, DefaultScreen(dpy));
        H = DisplayHeight(dpy, DefaultScreen(dpy));
        return runWm(argc == 3 && !strcmp(argv[2], "keep"));
    }
    if (argc < 3) {
        fprintf(stderr, "usage: see the head of framewatch.c\n");
        return 2;
    }
    openShm();
    if (!strcmp(argv[1], "grab")) {
        grab();
        FILE* f = fopen(argv[2], "wb");
        if (!f || fwrite(img->data, 1, frameBytes(), f) != frameBytes())
            return 2;
        fclose(f);
        return 0;
    }
    if (!strcmp(argv[1], "do")) {
        act(argv[2]);
        XSync(dpy, False);
        return 0;
    }
    if (argc < 4)
        return 2;
    unsigned char* ref = readRef(argv[2], frameBytes());
    const double timeout = atof(argv[3]);
    if (!strcmp(argv[1], "launch") && argc > 5 && !strcmp(argv[4], "--")) {
        const double t0 = nowMs();
        const pid_t pid = fork();
        if (pid == 0) {
            setsid(); /* its own group, so the bench ends it with everything it started */
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[5], argv + 5);
            _exit(127);
        }
        printf("%.1f %d\n", watch(ref, t0, timeout), (int)pid);
        return 0;
    }
    if (!strcmp(argv[1], "key")) {
        printf("%.1f\n", watch(ref, act(argv[4]), timeout));
        return 0;
    }
    return 2;
}
