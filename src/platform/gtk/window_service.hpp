// The window service: the window queries, set_title and the maximize toggle,
// answered for the window named by `label` (the caller's when absent).
#pragma once

#include "platform/bridge.hpp"

namespace tolvenar::platform::gtk {

class DesktopPlatform;

class WindowService : public Service {
  public:
    explicit WindowService(DesktopPlatform& platform) : platform_(platform) {}
    bool handle(std::string_view command, const PageCall& call) override;

  private:
    DesktopPlatform& platform_;
};

}  // namespace tolvenar::platform::gtk
