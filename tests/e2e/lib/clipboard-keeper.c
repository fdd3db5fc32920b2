/* A minimal clipboard manager for the end-to-end tests: it owns the X
 * selection CLIPBOARD_MANAGER and does only what a program that is exiting
 * asks of one (ICCCM's SAVE_TARGETS): it takes the clipboard's text from that
 * program and appends it to the file named on the command line, each text
 * followed by a NUL byte. It prints "ready" once it owns the selection.
 *
 *     cc -o clipboard-keeper clipboard-keeper.c -lX11
 *     clipboard-keeper kept.bin
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* display;
static Window window;

/* Waits up to five seconds for the answer to our own conversion request. */
static int wait_for_notify(XEvent* event) {
    const time_t deadline = time(NULL) + 5;
    for (;;) {
        while (XPending(display)) {
            XNextEvent(display, event);
            if (event->type == SelectionNotify && event->xselection.requestor == window) {
                return 1;
            }
        }
        if (time(NULL) >= deadline) {
            return 0;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        struct timeval step = {0, 100000};
        select(ConnectionNumber(display) + 1, &readable, NULL, NULL, &step);
    }
}

int main(int argc, char** argv) {
    if (argc != 2 || (display = XOpenDisplay(NULL)) == NULL) {
        fprintf(stderr, "usage: clipboard-keeper FILE (with a DISPLAY)\n");
        return 2;
    }
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    const Atom save_targets = XInternAtom(display, "SAVE_TARGETS", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom kept = XInternAtom(display, "CLIPBOARD_KEEPER_TEXT", False);
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, manager, window, CurrentTime);
    if (XGetSelectionOwner(display, manager) != window) {
        fprintf(stderr, "clipboard-keeper: another clipboard manager runs\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest) {
            continue;
        }
        const XSelectionRequestEvent request = event.xselectionrequest;
        XSelectionEvent reply = {0};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.selection == manager && request.target == targets) {
            const Atom offered[] = {targets, save_targets};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32,
                            PropModeReplace, (const unsigned char*)offered, 2);
            reply.property = request.property;
        } else if (request.selection == manager && request.target == save_targets) {
            XConvertSelection(display, clipboard, utf8, kept, window, request.time);
            XEvent answer;
            if (wait_for_notify(&answer) && answer.xselection.property != None) {
                Atom type;
                int format;
                unsigned long count;
                unsigned long left;
                unsigned char* text = NULL;
                XGetWindowProperty(display, window, kept, 0, 1 << 20, True, AnyPropertyType, &type,
                                   &format, &count, &left, &text);
                FILE* file = fopen(argv[1], "ab");
                if (file != NULL) {
                    if (text != NULL) {
                        fwrite(text, 1, count, file);
                    }
                    fputc('\0', file);
                    fclose(file);
                }
                if (text != NULL) {
                    XFree(text);
                }
            }
            /* Whatever was taken: the exiting program may go now. */
            reply.property = request.property != None ? request.property : request.target;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, (XEvent*)&reply);
        XFlush(display);
    }
}
