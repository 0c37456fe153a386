// Times the first picture of a program's window from outside the program: watches the root window
// of $DISPLAY for new top-level windows, follows each with a DAMAGE object, and at the first damage
// to one that has been mapped (its program drew into it) prints
// "FIRST-DAMAGE <CLOCK_MONOTONIC ns> <window's WxH> <damaged area's WxH+X+Y>" and ends. Prints
// "READY" once it watches, so that the program to be timed is started only then.
//   first_damage    (built by bench/package/package.py with cc ... -lXdamage -lX11)
#define _POSIX_C_SOURCE 200809L // clock_gettime

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <stdio.h>
#include <time.h>

enum { MAX_WINDOWS = 256 };

struct tracked {
    Window window;
    int mapped;
};

static struct tracked windows[MAX_WINDOWS];
static int count;

// The program's windows come and go while it runs (an input-only window takes no DAMAGE object,
// a window may be gone before its object is made): nothing here is worth ending for.
static int ignore_error(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

static struct tracked* find(Window window) {
    for (int i = 0; i < count; ++i)
        if (windows[i].window == window)
            return &windows[i];
    return NULL;
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "first_damage: cannot open the display\n");
        return 2;
    }
    int damage_event, damage_error, major = 1, minor = 1;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error) ||
        !XDamageQueryVersion(display, &major, &minor)) {
        fprintf(stderr, "first_damage: the display has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    printf("READY\n");
    fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            // Followed from its creation: its first picture comes after its mapping, when the
            // object is long in place.
            if (count < MAX_WINDOWS && !find(event.xcreatewindow.window)) {
                windows[count].window = event.xcreatewindow.window;
                windows[count].mapped = 0;
                ++count;
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            }
        } else if (event.type == MapNotify) {
            struct tracked* t = find(event.xmap.window);
            if (t)
                t->mapped = 1;
        } else if (event.type == damage_event + XDamageNotify) {
            const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
            struct tracked* t = find(damage->drawable);
            if (t && t->mapped) {
                struct timespec now;
                clock_gettime(CLOCK_MONOTONIC, &now);
                printf("FIRST-DAMAGE %lld %dx%d %dx%d+%d+%d\n",
                       (long long)now.tv_sec * 1000000000LL + now.tv_nsec, damage->geometry.width,
                       damage->geometry.height, damage->area.width, damage->area.height, damage->area.x,
                       damage->area.y);
                fflush(stdout);
                return 0;
            }
            // Drawn while unmapped: not yet a picture anyone sees. Report the next one again.
            XDamageSubtract(display, damage->damage, None, None);
        }
    }
}
