// tolvenar-cmd NAME [ARGS | -]: serves one command through the dispatcher, for
// benchmarks and scripted checks. ARGS is a JSON value (normally an object),
// or "-" to read it from standard input; without it the arguments are {}.
// Prints the answer as one JSON line and exits 0 on success, 1 on a failure
// answer, 2 when no command has that name, 3 on a usage error.
//
// tolvenar-cmd --page [MESSAGE | -]: serves one page message ({"cmd", "args"}
// as JSON text) the way the window does, through the bridge with the
// application's allow-list (no platform service is registered). Prints the
// reply: the answer's JSON text, or the error text as a JSON string; exits 0
// on success and 1 on a failure.
//
// Both read their text as the window reads a page's message: standard input
// whole into one wiping buffer, strict JSON, every copy wiped once served.
//
// tolvenar-cmd --help prints the usage with the eight commands and their
// argument keys; a usage error prints the same on standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/allow_list.hpp"
#include "crypto/secret_buffer.hpp"
#include "platform/bridge.hpp"
#include "platform/page_message.hpp"
#include "vault/dispatcher.hpp"

namespace {

constexpr int exit_failure_answer = 1;
constexpr int exit_not_found = 2;
constexpr int exit_usage = 3;

// Standard input whole, in one wiping buffer (a request carries passwords
// and contents): sized once when the input is a file, else grown by doubling,
// each outgrown buffer wiped as it goes. Nothing on a read error.
std::optional<tolvenar::crypto::SecretBuffer> read_standard_input() {
    std::size_t room = std::size_t{1} << 16;
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        // One byte more, so that the end is seen without growing.
        room = static_cast<std::size_t>(status.st_size) + 1;
    }
    tolvenar::crypto::SecretBuffer input(room);
    std::size_t got = 0;
    while (true) {
        if (got == input.size()) {
            tolvenar::crypto::SecretBuffer larger(input.size() * 2);
            std::memcpy(larger.data(), input.data(), got);
            input = std::move(larger);
        }
        const ssize_t read = ::read(STDIN_FILENO, input.data() + got, input.size() - got);
        if (read == 0) {
            break;
        }
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "tolvenar-cmd: cannot read standard input: %s\n",
                         std::strerror(errno));
            return std::nullopt;
        }
        got += static_cast<std::size_t>(read);
    }
    input.shrink_to(got);
    return input;
}

// Writes a JSON string, copying runs that need no escaping straight through:
// answers can be tens of megabytes.
void write_json_string(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::fputc('"', stdout);
    std::size_t run = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        std::fwrite(text.data() + run, 1, index - run, stdout);
        run = index + 1;
        switch (byte) {
            case '"':
                std::fputs("\\\"", stdout);
                break;
            case '\\':
                std::fputs("\\\\", stdout);
                break;
            case '\n':
                std::fputs("\\n", stdout);
                break;
            case '\r':
                std::fputs("\\r", stdout);
                break;
            case '\t':
                std::fputs("\\t", stdout);
                break;
            case '\b':
                std::fputs("\\b", stdout);
                break;
            case '\f':
                std::fputs("\\f", stdout);
                break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15], 0};
                std::fputs(escaped, stdout);
            }
        }
    }
    std::fwrite(text.data() + run, 1, text.size() - run, stdout);
    std::fputc('"', stdout);
}

void print_line(const nlohmann::json& value) {
    if (value.is_string()) {
        write_json_string(value.get_ref<const std::string&>());
    } else {
        const std::string text =
            value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void print_usage(std::FILE* stream) {
    std::fputs(
        "usage: tolvenar-cmd NAME [ARGS | -]\n"
        "       tolvenar-cmd --page MESSAGE | -\n"
        "       tolvenar-cmd --help\n"
        "ARGS is one JSON object of named arguments (\"-\" reads it from standard\n"
        "input; without it the arguments are {}). MESSAGE is a page message,\n"
        "{\"cmd\": NAME, \"args\": ARGS}, served as the window serves it (\"-\"\n"
        "reads it from standard input).\n"
        "Commands and their arguments, all strings:\n",
        stream);
    for (const tolvenar::vault::CommandSignature& command : tolvenar::vault::command_signatures()) {
        std::string line = "  " + std::string(command.name);
        line.resize(std::max<std::size_t>(line.size() + 1, 22), ' ');
        if (command.arguments.empty()) {
            line += "(none)";
        }
        for (std::size_t index = 0; index < command.arguments.size(); ++index) {
            line += (index == 0 ? "" : " ") + std::string(command.arguments[index]);
        }
        std::fprintf(stream, "%s\n", line.c_str());
    }
    std::fputs(
        "Exit status: 0 success, 1 a failure answer, 2 no command of that name,\n"
        "3 a usage error.\n",
        stream);
}

int usage_error() {
    print_usage(stderr);
    return exit_usage;
}

int serve_page(std::string_view text) {
    auto allow_list = tolvenar::config::build_allow_list();
    if (!allow_list) {
        std::fprintf(stderr, "tolvenar-cmd: %s\n", allow_list.error().c_str());
        return exit_usage;
    }
    tolvenar::platform::Bridge bridge(
        tolvenar::platform::check_against(allow_list.value()),
        [](tolvenar::vault::Call call) { return tolvenar::vault::dispatch_command(call); });
    int status = exit_failure_answer;
    tolvenar::platform::serve_page_message(
        bridge, text, {"main", "main", std::string(tolvenar::platform::APP_ORIGIN) + "/"},
        [&status](tolvenar::platform::ReplyForm form,
                  std::shared_ptr<const tolvenar::platform::ReplyText> reply) {
            using tolvenar::platform::ReplyForm;
            if (form == ReplyForm::Failure) {
                print_line(reply->text());
                status = exit_failure_answer;
                return;
            }
            // A text answer is printed as its JSON string, written straight
            // from the reply.
            if (form == ReplyForm::Text) {
                write_json_string(reply->text());
            } else {
                std::fwrite(reply->text().data(), 1, reply->text().size(), stdout);
            }
            std::fputc('\n', stdout);
            std::fflush(stdout);
            status = 0;
        });
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        print_usage(stdout);
        return std::fflush(stdout) == 0 ? 0 : exit_usage;
    }
    if (argc < 2 || argc > 3) {
        return usage_error();
    }
    // A file-size limit should fail the write with an error, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string name = argv[1];
    // The request's text: the argument itself, or standard input read whole.
    std::optional<tolvenar::crypto::SecretBuffer> input;
    std::string_view request = "{}";
    if (argc == 3) {
        request = argv[2];
        if (request == "-") {
            input = read_standard_input();
            if (!input) {
                return exit_usage;
            }
            request = input->text();
        }
    }
    if (name == "--page") {
        if (argc != 3) {
            return usage_error();
        }
        return serve_page(request);
    }
    // Read as the window reads a page's message: strictly, and wiped.
    std::optional<nlohmann::json> parsed = tolvenar::platform::read_json(request);
    input.reset();
    if (!parsed) {
        std::fprintf(stderr, "tolvenar-cmd: the arguments are not valid JSON\n");
        return exit_usage;
    }
    tolvenar::vault::CallArguments arguments(std::move(*parsed));
    std::optional<tolvenar::vault::Answer> answer;
    const bool handled = tolvenar::vault::dispatch_command(
        {name, arguments, [&answer](tolvenar::vault::Answer given) { answer = std::move(given); }});
    tolvenar::platform::wipe_json(std::get<nlohmann::json>(arguments));
    if (!handled) {
        print_line("Command " + name + " not found");
        return exit_not_found;
    }
    if (!answer) {
        std::fprintf(stderr, "tolvenar-cmd: the command gave no answer\n");
        return exit_failure_answer;
    }
    print_line(answer->value);
    tolvenar::platform::wipe_json(answer->value);
    return answer->success ? 0 : exit_failure_answer;
}
