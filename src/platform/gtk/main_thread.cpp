/*
 * Hands a task to the default main context: g_main_context_invoke_full runs it at once when the
 * caller owns that context, else queues it. run_task runs it once, and free_task deletes the heap
 * copy afterwards.
 */
#include "platform/gtk/main_thread.hpp"

#include <glib.h>

namespace tolvenar::platform::gtk {

namespace {

gboolean run_task(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void run_on_main(std::function<void()> task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                               new std::function<void()>(std::move(task)), free_task);
}

}  // namespace tolvenar::platform::gtk
