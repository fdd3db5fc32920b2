// Carrying work over to the thread that runs the GTK main loop.
#pragma once

#include <functional>

namespace tolvenar::platform::gtk {

// Runs the task on the main loop's thread: at once when called there while
// the loop runs, else as soon as the loop gets to it.
void run_on_main(std::function<void()> task);

}  // namespace tolvenar::platform::gtk
