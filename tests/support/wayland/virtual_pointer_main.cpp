// A pointer for a wlroots compositor without input devices: joins the seat as a virtual pointer and
// plays the steps given on the command line, as a person's mouse would.
//   heyu_virtual_pointer <width>x<height> step...
//     move <x> <y>   pointer to (x, y) of the output layout, which is <width> x <height> pixels
//     press | release | click   the left button
//     wait <ms>
// The pointer exists only while the tool runs: it waits a moment after joining so that clients
// learn the seat has a pointer before the first step, and a moment after the last.
#include "virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kLeftButton = 0x110; // BTN_LEFT
constexpr auto kSettle = std::chrono::milliseconds(300);

// These deleters let unique_ptr own the Wayland objects. main declares the display first, so it is
// disconnected last, after the objects that belong to it are gone.
struct DisplayCloser {
    void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
struct RegistryDestroyer {
    void operator()(wl_registry* r) const { wl_registry_destroy(r); }
};
// The seat is bound at version 1, which has no release request (that came with version 5), so only
// the client's side is destroyed.
struct SeatReleaser {
    void operator()(wl_seat* s) const { wl_seat_destroy(s); }
};
struct ManagerDestroyer {
    void operator()(zwlr_virtual_pointer_manager_v1* m) const { zwlr_virtual_pointer_manager_v1_destroy(m); }
};
struct PointerDestroyer {
    void operator()(zwlr_virtual_pointer_v1* p) const { zwlr_virtual_pointer_v1_destroy(p); }
};

// Filled by OnGlobal during the first roundtrip in main. The seat may stay null, which the
// protocol allows when a virtual pointer is created; the manager is required.
struct Globals {
    std::unique_ptr<wl_seat, SeatReleaser> seat;
    std::unique_ptr<zwlr_virtual_pointer_manager_v1, ManagerDestroyer> manager;
};

// Called once for each global the compositor announces. The first seat is kept and later ones are
// ignored. Both interfaces are bound at version 1, whatever higher version is offered.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        g->seat.reset(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g->manager.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1)));
}

// Nothing here reacts to a removed global, but libwayland aborts on an event whose handler is
// null.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// libwayland keeps the pointer to this table rather than a copy, so it needs static storage.
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Event times are 32-bit milliseconds with no fixed starting point. The cast wraps after about
// 49.7 days of clock time, and the steady clock does not jump when the system time is set.
std::uint32_t Now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int Usage() {
    std::fprintf(stderr, "usage: heyu_virtual_pointer <width>x<height> "
                         "[move <x> <y> | press | release | click | wait <ms>]...\n");
    return 2;
}

// The whole text must be a number: "12px" fails because parsing stops at "p", and an empty text
// because nothing was read.
bool ParseUint(const char* text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    unsigned width = 0, height = 0;
    if (std::sscanf(argv[1], "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
        return Usage();
    const std::vector<std::string> steps(argv + 2, argv + argc);

    std::unique_ptr<wl_display, DisplayCloser> display(wl_display_connect(nullptr));
    if (!display) {
        std::fprintf(stderr, "heyu_virtual_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    std::unique_ptr<wl_registry, RegistryDestroyer> registry(wl_display_get_registry(display.get()));
    wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
    // The compositor announces its globals before it answers the roundtrip, so OnGlobal has seen
    // them when this returns.
    wl_display_roundtrip(display.get());
    if (!globals.manager) {
        std::fprintf(stderr, "heyu_virtual_pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    std::unique_ptr<zwlr_virtual_pointer_v1, PointerDestroyer> pointer(
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager.get(), globals.seat.get()));
    // Makes sure the compositor has handled the new pointer before the settling time starts;
    // without it the request could still sit in the client's buffer.
    wl_display_roundtrip(display.get());
    std::this_thread::sleep_for(kSettle);

    // A frame marks the end of events that belong together. Press and release each get their own,
    // so a click arrives as two separate changes.
    const auto button = [&](std::uint32_t state) {
        zwlr_virtual_pointer_v1_button(pointer.get(), Now(), kLeftButton, state);
        zwlr_virtual_pointer_v1_frame(pointer.get());
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        unsigned long a = 0, b = 0;
        // Coordinates run from 0 to one less than the size: with 1280x720, "move 640 360" goes to
        // the middle and "move 1280 0" is refused. The size is sent along as the extent that the
        // position is measured against.
        if (step == "move" && i + 2 < steps.size() && ParseUint(steps[i + 1].c_str(), a) &&
            ParseUint(steps[i + 2].c_str(), b) && a < width && b < height) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer.get(), Now(), static_cast<std::uint32_t>(a),
                                                    static_cast<std::uint32_t>(b), width, height);
            zwlr_virtual_pointer_v1_frame(pointer.get());
            // Skips the two arguments, so the loop's own increment lands on the next step.
            i += 2;
        } else if (step == "press") {
            button(WL_POINTER_BUTTON_STATE_PRESSED);
        } else if (step == "release") {
            button(WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (step == "click") {
            button(WL_POINTER_BUTTON_STATE_PRESSED);
            button(WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (step == "wait" && i + 1 < steps.size() && ParseUint(steps[i + 1].c_str(), a)) {
            wl_display_flush(display.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(a));
            ++i;
        } else {
            // A known step with missing or unusable arguments ends here too. Steps are checked as
            // they are played, so the earlier ones have already taken effect.
            std::fprintf(stderr, "heyu_virtual_pointer: bad step '%s'\n", step.c_str());
            return Usage();
        }
        // Sends the step and waits until the compositor has processed it, which keeps the steps in
        // pace. It is negative when the connection is lost or the compositor reported a protocol
        // error.
        if (wl_display_roundtrip(display.get()) < 0) {
            std::fprintf(stderr, "heyu_virtual_pointer: the compositor closed the connection\n");
            return 1;
        }
    }
    std::this_thread::sleep_for(kSettle);
    return 0;
}
