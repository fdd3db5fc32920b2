#include "shell/handoff.hpp"

#include <cstddef>
#include <cstdio>
#include <optional>

#include "common/print_line.hpp"
#include "shell/diagnostics.hpp"
#include "shell/file_url.hpp"
#include "shell/text.hpp"
#include "vault/pending_paths.hpp"

namespace tolvenar::shell {

Status collect_launch_paths(const std::vector<std::string>& launch_arguments) {
    for (std::size_t index = 1; index < launch_arguments.size(); ++index) {
        const std::string& argument = launch_arguments[index];
        // The interface takes paths as JSON text: a path that is not UTF-8
        // could never be handed over, so it is left out.
        if (!is_vault_path(argument) || !is_valid_utf8(argument)) {
            continue;
        }
        print_line(stdout, launch_argument_line(argument));
        vault::append_pending_path(argument);
    }
    return Done{};
}

void handle_run_event(platform::Platform& app, const platform::RunEvent& event) {
    if (event.kind != platform::RunEvent::Kind::OpenDocuments) {
        return;
    }
    print_line(stdout, opened_event_line(event.urls.size()));
    for (const std::string& url : event.urls) {
        print_line(stdout, opened_url_line(url));
        const std::optional<std::string> path = path_from_url(url);
        if (!path || !is_vault_path(*path)) {
            continue;
        }
        // A foreign host's path part comes as written; bytes in it that are
        // not UTF-8 could not travel to the page as JSON text.
        handle_opened_file(app, decode_utf8_lossy(*path));
        return;
    }
}

namespace {

void bring_forward(platform::Platform& app) {
    if (const auto window = app.window(MAIN_WINDOW)) {
        window->unminimize();
        window->set_focus();
    }
}

}  // namespace

void handle_second_instance(platform::Platform& app, const std::vector<std::string>& arguments,
                            const std::string& /*working_directory*/) {
    for (const std::string& argument : arguments) {
        if (!is_vault_path(argument) || !is_valid_utf8(argument)) {
            continue;
        }
        print_line(stdout, second_instance_line(argument));
        handle_opened_file(app, argument);
        bring_forward(app);
        return;
    }
    // Launching the program again is how a person gets a hidden window back:
    // no desktop here brings a running program forward on its own.
    bring_forward(app);
}

void handle_opened_file(platform::Platform& app, const std::string& path) {
    print_line(stdout, handing_over_line(path));
    vault::append_pending_path(path);
    app.broadcast(FILE_OPENED_EVENT, nlohmann::json(path));
}

}  // namespace tolvenar::shell
