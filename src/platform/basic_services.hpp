// Services with no toolkit behind them: the application queries, the URL
// opener (its launcher injected) and the file-system service.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "platform/bridge.hpp"

namespace tolvenar::platform {

struct ApplicationIdentity {
    std::string name;
    std::string version;
    std::string identifier;
    std::string toolkit_version;  // answered by the framework-version query
};

class AppService : public Service {
  public:
    explicit AppService(ApplicationIdentity identity) : identity_(std::move(identity)) {}
    bool handle(std::string_view command, const PageCall& call) override;

  private:
    ApplicationIdentity identity_;
};

// Opens admitted URLs with the system's default handler, and shows files in
// the desktop's file manager (when a revealer is given).
class OpenerService : public Service {
  public:
    // The scope rule, given the call (with its allow-list entries), the URL
    // and the program the call names, if any.
    using Admission = std::function<bool(const PageCall& call, std::string_view url,
                                         std::optional<std::string_view> with)>;
    using Launcher = std::function<Status(const std::string& url)>;
    // Shows an existing absolute path in its folder; answers when done.
    using Revealer = std::function<void(const std::string& path, vault::Responder respond)>;

    OpenerService(Admission admitted, Launcher launch, Revealer reveal = nullptr)
        : admitted_(std::move(admitted)), launch_(std::move(launch)), reveal_(std::move(reveal)) {}
    bool handle(std::string_view command, const PageCall& call) override;

  private:
    void reveal_item(const PageCall& call);

    Admission admitted_;
    Launcher launch_;
    Revealer reveal_;
};

// Registered so its key exists, but the allow-list grants none of its
// commands: every call is refused before it gets here.
class FileSystemService : public Service {
  public:
    bool handle(std::string_view, const PageCall&) override { return false; }
};

}  // namespace tolvenar::platform
