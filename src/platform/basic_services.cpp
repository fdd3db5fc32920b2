/*
 * Answers two groups of platform commands from a page. AppService replies with fixed identity
 * strings or null. OpenerService opens a URL only after admitted_ approves it and hands reveal
 * requests to reveal_. Each handle returns false for a command it does not own and true once it
 * has taken the call.
 */
#include "platform/basic_services.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "config/granted_commands.hpp"
#include "platform/arguments.hpp"

namespace tolvenar::platform {

bool AppService::handle(std::string_view command, const PageCall& call) {
    if (command == "version") {
        call.succeed(identity_.version);
    } else if (command == "name") {
        call.succeed(identity_.name);
    } else if (command == "identifier") {
        call.succeed(identity_.identifier);
    } else if (command == config::FRAMEWORK_VERSION_COMMAND) {
        call.succeed(identity_.toolkit_version);
    } else if (command == "bundle_type") {
        // Not installed from a bundle format of its own.
        call.succeed(nullptr);
    } else if (command == "register_listener" || command == "remove_listener") {
        // The application emits no app-level events to pages on this system.
        call.succeed(nullptr);
    } else {
        return false;
    }
    return true;
}

bool OpenerService::handle(std::string_view command, const PageCall& call) {
    // Claimed only when a reveal_ callback is set. Otherwise the command falls to the false return
    // below like any unknown one.
    if (command == "reveal_item_in_dir" && reveal_) {
        reveal_item(call);
        return true;
    }
    if (command != "open_url") {
        return false;
    }
    const Arguments arguments(call, command);
    auto url = arguments.text("url");
    if (!url) {
        call.fail(url.error());
        return true;
    }
    auto with = arguments.optional_text("with");
    if (!with) {
        call.fail(with.error());
        return true;
    }
    std::optional<std::string_view> program;
    if (with.value()) {
        program = *with.value();
    }
    // program carries the optional "with" argument to admitted_. An unset admitted_ refuses every
    // URL.
    if (!admitted_ || !admitted_(call, url.value(), program)) {
        call.fail("Not allowed to open url " + url.value());
        return true;
    }
    const Status launched = launch_(url.value());
    if (launched) {
        call.succeed(nullptr);
    } else {
        call.fail(launched.error());
    }
    return true;
}

// `path`: a file or folder that exists, taken against the working directory
// when relative.
void OpenerService::reveal_item(const PageCall& call) {
    const Arguments arguments(call, "reveal_item_in_dir");
    auto path = arguments.text("path");
    if (!path) {
        call.fail(path.error());
        return;
    }
    // An embedded NUL would cut the path short at c_str, so it is refused before stat.
    if (path.value().find('\0') != std::string::npos) {
        call.fail("file name contained an unexpected NUL byte");
        return;
    }
    struct stat status {};
    // stat only proves the path exists. A failure reports errno as text plus number, such as "No
    // such file or directory (os error 2)".
    if (::stat(path.value().c_str(), &status) != 0) {
        const int number = errno;
        call.fail(std::string(std::strerror(number)) + " (os error " + std::to_string(number) +
                  ")");
        return;
    }
    // Answering is left to reveal_, which receives the call's respond callback.
    reveal_(path.value(), call.respond);
}

}  // namespace tolvenar::platform
