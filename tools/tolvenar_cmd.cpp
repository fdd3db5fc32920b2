// tolvenar-cmd NAME [ARGS]: serves one command through the dispatcher, for
// benchmarks and scripted checks. ARGS is a JSON value (normally an object),
// or "-" to read it from standard input; without it the arguments are {}.
// Prints the answer as one JSON line and exits 0 on success, 1 on a failure
// answer, 2 when no command has that name, 3 on a usage error.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vault/dispatcher.hpp"

namespace {

constexpr int exit_failure_answer = 1;
constexpr int exit_not_found = 2;
constexpr int exit_usage = 3;

std::string read_standard_input() {
    std::string text;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

void print_line(const nlohmann::json& value) {
    const std::string line =
        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tolvenar-cmd NAME [ARGS | -]\n");
        return exit_usage;
    }
    // A file-size limit should fail the write with an error, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string name = argv[1];
    std::string arguments_text = "{}";
    if (argc == 3) {
        arguments_text = std::string(argv[2]) == "-" ? read_standard_input() : argv[2];
    }
    nlohmann::json parsed = nlohmann::json::parse(arguments_text, nullptr, false);
    if (parsed.is_discarded()) {
        std::fprintf(stderr, "tolvenar-cmd: the arguments are not valid JSON\n");
        return exit_usage;
    }
    arguments_text.clear();
    arguments_text.shrink_to_fit();

    const tolvenar::vault::CallArguments arguments(std::move(parsed));
    std::optional<tolvenar::vault::Answer> answer;
    const bool handled = tolvenar::vault::dispatch_command(
        {name, arguments, [&answer](tolvenar::vault::Answer given) { answer = std::move(given); }});
    if (!handled) {
        print_line("Command " + name + " not found");
        return exit_not_found;
    }
    if (!answer) {
        std::fprintf(stderr, "tolvenar-cmd: the command gave no answer\n");
        return exit_failure_answer;
    }
    print_line(answer->value);
    return answer->success ? 0 : exit_failure_answer;
}
