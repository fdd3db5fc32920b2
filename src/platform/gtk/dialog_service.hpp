// The native dialogs: ask, confirm and message (a modal message dialog) and
// open and save (the file chooser). Each answers when the user is done,
// without holding up the main loop meanwhile.
#pragma once

#include "platform/bridge.hpp"

namespace tolvenar::platform::gtk {

class DesktopPlatform;

class DialogService : public Service {
  public:
    explicit DialogService(DesktopPlatform& platform) : platform_(platform) {}
    bool handle(std::string_view command, const PageCall& call) override;

  private:
    void show_message(std::string_view command, const PageCall& call);
    void show_chooser(std::string_view command, const PageCall& call);

    DesktopPlatform& platform_;
};

}  // namespace tolvenar::platform::gtk
