// Loaded into the web engine's own processes (the page's and any other that
// loads web process extensions). They share the application's process group
// and session, so the signals that end a session reach them too: Ctrl+C in
// the terminal (SIGINT to the foreground group), a closed terminal (SIGHUP to
// the job), a desktop's log-out or shutdown (SIGTERM, then SIGHUP, to every
// process of the session). Ended at once, the page could never write the
// notes it holds. Here those signals are ignored; the application decides
// when to end, and these processes end with it, when its connection to them
// closes, as after any other exit.
#include <csignal>
#include <initializer_list>

#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &ignore, nullptr);
    }
}
