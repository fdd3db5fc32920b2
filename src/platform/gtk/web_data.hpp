// Where the web view keeps website data. Local storage, which holds the
// interface's preferences, stays in the application's data directory and
// survives restarts. Caches (the HTTP cache, HSTS, cache storage) go to a
// private directory in the user's runtime directory, which lives in memory,
// and are removed when the application ends: an address a note named must
// not stay behind on disk.
//
// The same private directory holds the module that the web engine's
// processes load (web_process/end_signals.cpp): written there at start, so
// the program needs no installed file beside it. Without a private directory
// there is no module, and a signal that reaches the whole process group ends
// the page before it can save.
#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace tolvenar::platform::gtk {

class WebData {
  public:
    explicit WebData(std::string_view identifier);
    ~WebData();
    WebData(const WebData&) = delete;
    WebData& operator=(const WebData&) = delete;

    // A new web context over this data, with no HTTP cache; the caller owns it.
    WebKitWebContext* create_context() const;

  private:
    void write_web_process_module();

    std::string data_directory_;
    std::string cache_directory_;        // removed at the end
    std::string web_process_directory_;  // empty without the module
};

}  // namespace tolvenar::platform::gtk
