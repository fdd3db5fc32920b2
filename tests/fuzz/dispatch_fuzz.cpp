// dispatch_command with arbitrary names, JSON bodies and raw byte bodies.
// Every answer must be the argument refusal an independent reading of the
// rules predicts, or one of the command's own answers: never a crash, a hang,
// a second answer or an unknown text.
//
// Input: byte 0 picks the command (values past the eight take the name from
// the input up to the first line feed), byte 1 picks a JSON (even) or raw
// byte (odd) body, the rest is the body.
//
// The harness works in a scratch directory of its own, and every path it
// passes on has its '/' written '_', so no command can reach a file outside
// it. The key derivation is replaced below by a fast stand-in (the real one
// costs milliseconds and would leave the fuzzer a few hundred runs a
// second); sealing and opening still go through the real cipher.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "vault/containers.hpp"
#include "vault/dispatcher.hpp"
#include "vault/known_files.hpp"
#include "vault/pending_paths.hpp"

// A fast deterministic stand-in for Argon2id with the same signature, so that
// the same password and salt always give the same key.
extern "C" int argon2id_hash_raw(const std::uint32_t, const std::uint32_t, const std::uint32_t,
                                 const void* password, const std::size_t password_length,
                                 const void* salt, const std::size_t salt_length, void* hash,
                                 const std::size_t hash_length) {
    std::uint64_t state = 0xcbf29ce484222325ull;
    // mix folds every byte into the state and then the block's length, so where the password ends
    // and the salt begins changes the key. Password "ab" with salt "c" and password "a" with salt
    // "bc" feed the same three bytes, but the lengths 2,1 and 1,2 differ, so the keys differ.
    auto mix = [&state](const void* data, std::size_t length) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t index = 0; index < length; ++index) {
            state = (state ^ bytes[index]) * 0x100000001b3ull;
        }
        state = (state ^ length) * 0x100000001b3ull;
    };
    mix(password, password_length);
    mix(salt, salt_length);
    auto* out = static_cast<std::uint8_t*>(hash);
    // Each output byte is the top eight bits of the state after one more scrambling step. Any
    // hash_length, zero included, is filled, and the function always reports success with 0.
    for (std::size_t index = 0; index < hash_length; ++index) {
        state = (state ^ (state >> 29)) * 0xbf58476d1ce4e5b9ull;
        out[index] = static_cast<std::uint8_t>(state >> 56);
    }
    return 0;
}

namespace {

using tolvenar::vault::Answer;
using tolvenar::vault::CallArguments;
using tolvenar::vault::RawBody;
using Json = nlohmann::json;

// The fields are a command's name and the keys whose values must be strings, in the order
// expected_refusal checks them.
struct Command {
    std::string_view name;
    std::vector<std::string_view> keys;
};

// Byte 0 of an input indexes this array directly, so the order decides which byte value picks
// which command. frontend_is_ready lists no keys, so no body is ever refused for it.
const std::array<Command, 8> commands{{
    {"save_vault", {"filename", "password", "content"}},
    {"load_vault", {"filename", "password"}},
    {"export_shared_file", {"filePath", "tempPassword", "content"}},
    {"check_vault_exists", {"path"}},
    {"encrypt_secret", {"plaintext", "key"}},
    {"decrypt_secret", {"ciphertext", "key"}},
    {"log_to_backend", {"message"}},
    {"frontend_is_ready", {}},
}};

// The seed vault is written once at start-up and put back after each input. Loading it with the
// seed password must give back seed_content.
constexpr std::string_view seed_name = "seed.hvault";
constexpr std::string_view seed_password = "seed password";
constexpr std::string_view seed_content = R"([{"id":"1","title":"seed","content":"<p>x</p>"}])";

// scratch is the absolute path of the temporary directory, set once in LLVMFuzzerInitialize. It is
// also the working directory, so the relative paths the commands receive land inside it.
std::string scratch;
// The seed vault's bytes exactly as first saved. Copying them back gives each input the same file
// without sealing it again.
std::string seed_bytes;

bool is_path_key(std::string_view key) {
    return key == "filename" || key == "filePath" || key == "path";
}

// substr stops at the end of text, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A file that cannot be opened reads as an empty string, because the iterators start at end of
// stream.
std::string read_file(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Empties the scratch directory and puts the seed vault back.
void reset_scratch() {
    std::error_code error;
    // Errors go into error and are ignored, so one failed removal does not stop the others. If the
    // directory cannot be listed, nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(scratch, error)) {
        std::filesystem::remove_all(entry.path(), error);
    }
    std::ofstream(scratch + "/" + std::string(seed_name), std::ios::binary) << seed_bytes;
    // Each input stands for a fresh process: the files rewritten here would
    // otherwise look changed by another program to the next input's save.
    tolvenar::vault::forget_vault_files();
}

// Gives the kind text the refusal uses, for example "integer `-3`" for -3 or "boolean `true`" for
// true. Floating-point numbers fall to the default and get an empty kind, which matches_refusal
// treats as the float case.
std::string kind_of(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        default:
            return "";
    }
}

// The refusal the rules give for these arguments, if any.
std::optional<std::string> expected_refusal(const Command& command,
                                            const CallArguments& arguments) {
    // Keys are checked in declared order, and the first failing key decides the text. For
    // save_vault, {"password": 1} is refused for the missing filename, not for the number.
    for (const std::string_view key : command.keys) {
        const std::string lead = "invalid args `" + std::string(key) + "` for command `" +
                                 std::string(command.name) + "`: ";
        // A raw byte body is refused at the first key, whatever its bytes.
        if (std::holds_alternative<RawBody>(arguments)) {
            return lead + "command " + std::string(command.name) + " expected a value for key " +
                   std::string(key) + " but the IPC call used a bytes payload";
        }
        const Json& object = std::get<Json>(arguments);
        // A JSON body that is not an object, such as an array or a number, is reported as missing
        // the first key.
        if (!object.is_object() || !object.contains(key)) {
            return lead + "command " + std::string(command.name) + " missing required key " +
                   std::string(key);
        }
        const Json& member = object.at(key);
        if (!member.is_string()) {
            return lead + "invalid type: " + kind_of(member) + ", expected a string";
        }
    }
    return std::nullopt;
}

// Accepts the predicted text exactly. For a float it accepts the refusal's lead, then "invalid
// type: floating point `", any digits, then "`, expected a string". For {"key": 1.5} the expected
// text carries an empty kind, and the real text is matched on that pattern.
bool matches_refusal(const std::string& text, const std::string& expected) {
    if (text == expected) {
        return true;
    }
    // Floating-point values are written by the refusal in its own digits.
    const std::string float_lead = "invalid type: floating point `";
    // The empty kind from kind_of leaves this exact phrase in the expected text, and that marks
    // the float case.
    const auto at = expected.find("invalid type: , expected a string");
    return at != std::string::npos && starts_with(text, expected.substr(0, at) + float_lead) &&
           text.ends_with("`, expected a string");
}

// Failure texts that opening sealed data can give. load_vault and decrypt_secret share them.
bool is_opening_text(std::string_view text) {
    return text == tolvenar::vault::newer_version_text || text == "Data too short" ||
           text == "Decryption failed: Incorrect password or corrupted data" ||
           text == "Invalid UTF-8 sequence" || text == "Out of memory" ||
           starts_with(text, "Key derivation failed: ");
}

bool is_sealing_text(std::string_view text) {
    return starts_with(text, "Key derivation failed: ") ||
           starts_with(text, "Encryption failed: ") || text == "Out of memory";
}

// This assumes the key exists and holds a string. Callers reach it only after expected_refusal
// found every listed key to be a string.
const std::string& member(const Json& object, std::string_view key) {
    return object.at(key).get_ref<const std::string&>();
}

// A failure must carry the command's own prefix or a sealing text. A success must answer true and
// leave the file "v1:" plus an envelope 60 bytes longer than the content. For example, 10 content
// bytes give 3 + 70 = 73 bytes, hence the 63.
void check_written(const Answer& answer, const Json& arguments, std::string_view path_key,
                   std::string_view failure_prefix) {
    if (!answer.success) {
        const auto& text = answer.value.get_ref<const std::string&>();
        fuzz::expect(starts_with(text, failure_prefix) || is_sealing_text(text),
                     "a save or export failure text", text);
        return;
    }
    fuzz::expect(answer.value == Json(true), "a save or export answers true");
    // Slashes in the path were written '_', so the name is one entry directly inside scratch.
    const std::string written = read_file(scratch + "/" + member(arguments, path_key));
    fuzz::expect(
        written.size() == member(arguments, "content").size() + 63 && starts_with(written, "v1:"),
        "the written file is v1: and an envelope of n + 60 bytes");
}

void check_answer(const Command& command, const Json& arguments, const Answer& answer) {
    const std::string_view name = command.name;
    // text is set only for a failure whose value is a string. A failure holding anything else is
    // caught just below.
    const std::string* text = answer.success ? nullptr : answer.value.get_ptr<const std::string*>();
    fuzz::expect(answer.success || text != nullptr, "a failure answer is a text");

    if (name == "save_vault") {
        check_written(answer, arguments, "filename", "Failed to save vault: ");
    } else if (name == "export_shared_file") {
        check_written(answer, arguments, "filePath", "Failed to export shared file: ");
    } else if (name == "load_vault") {
        if (text) {
            fuzz::expect(starts_with(*text, "Failed to read vault: ") || is_opening_text(*text),
                         "a load failure text", *text);
        } else {
            fuzz::expect(answer.value.is_string(), "a load answers a text");
            // Only the seed name and password pin down the content. Any other successful load only
            // has to answer some string.
            if (member(arguments, "filename") == seed_name &&
                member(arguments, "password") == seed_password) {
                fuzz::expect(answer.value == Json(seed_content), "the seed vault opens");
            }
        }
    } else if (name == "check_vault_exists") {
        // The path is relative, so stat resolves it inside scratch. A path holding a zero byte
        // cannot be passed to stat and counts as absent, and so does an empty path.
        struct stat status {};
        const std::string& path = member(arguments, "path");
        const bool exists =
            path.find('\0') == std::string::npos && ::stat(path.c_str(), &status) == 0;
        fuzz::expect(answer.success && answer.value == Json(exists),
                     "check_vault_exists answers whether the path is there", path);
    } else if (name == "encrypt_secret") {
        fuzz::expect(!text || is_sealing_text(*text), "a sealing failure text");
        if (!text) {
            const auto& sealed = answer.value.get_ref<const std::string&>();
            const std::size_t n = member(arguments, "plaintext").size();
            // After "v1:" comes the Base64 of n + 60 bytes. n = 0 gives 4 * (62 / 3) = 80
            // characters, 83 in all. n = 1 gives 4 * 21 = 84, 87 in all.
            fuzz::expect(starts_with(sealed, "v1:") && sealed.size() == 3 + 4 * ((n + 60 + 2) / 3),
                         "a sealed-secret text of the right length", sealed);
            // The sealed text must open through the library's own reader with the same key and
            // give the plaintext back.
            const auto opened =
                tolvenar::vault::parse_and_decrypt_string(sealed, member(arguments, "key"));
            fuzz::expect(opened.ok() && opened.value() == member(arguments, "plaintext"),
                         "a sealed secret opens with its key");
        }
    } else if (name == "decrypt_secret") {
        if (text) {
            fuzz::expect(starts_with(*text, "Invalid Base64 format: ") || is_opening_text(*text),
                         "a reveal failure text", *text);
        } else {
            fuzz::expect(answer.value.is_string(), "a reveal answers a text");
        }
    } else if (name == "log_to_backend") {
        fuzz::expect(answer.success && answer.value.is_null(), "log_to_backend answers null");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = "/tmp/tolvenar-dispatch-fuzz-XXXXXX";
    // mkdtemp rewrites the X's in place, so pattern then names the real directory. chdir makes it
    // the base for every relative path the commands use.
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
        fuzz::wrong("cannot make a scratch directory");
    }
    scratch = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    });
    // log_to_backend writes its lines to standard output; keep the run's
    // own output readable.
    if (std::FILE* sink = std::freopen("/dev/null", "w", stdout); sink == nullptr) {
        fuzz::wrong("cannot silence standard output");
    }
    const Json seed = {{"filename", std::string(seed_name)},
                       {"password", std::string(seed_password)},
                       {"content", std::string(seed_content)}};
    const CallArguments arguments = seed;
    bool made = false;
    (void)tolvenar::vault::dispatch_command(
        {"save_vault", arguments, [&made](Answer answer) { made = answer.success; }});
    if (!made) {
        fuzz::wrong("cannot write the seed vault");
    }
    seed_bytes = read_file(scratch + "/" + std::string(seed_name));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // It takes two bytes to choose the command and the body kind, so shorter inputs are skipped.
    if (size < 2) {
        return 0;
    }
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string name;
    const Command* command = nullptr;
    // For byte 0 past the eight, the name runs up to the first line feed and the body follows it.
    // 200 with "load_vault\n{}" calls load_vault with body {}. Without a line feed the whole rest
    // is the name and the body is empty.
    if (data[0] < commands.size()) {
        command = &commands[data[0]];
        name = command->name;
    } else {
        const auto line_end = rest.find('\n');
        name = std::string(rest.substr(0, line_end));
        rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 1);
        for (const auto& known : commands) {
            // The loop keeps the matching entry. The names differ, so at most one matches, and an
            // unknown name leaves command null.
            command = known.name == name ? &known : command;
        }
    }

    std::optional<CallArguments> arguments;
    Json json_arguments;
    // An odd byte 1 sends the rest as raw bytes, and an even one parses it as JSON.
    if (data[1] % 2 == 1) {
        arguments.emplace(RawBody(rest.begin(), rest.end()));
    } else {
        // Parsing with exceptions off yields a discarded value for bad JSON, and that input is
        // dropped without any call.
        json_arguments = Json::parse(rest, nullptr, false);
        if (json_arguments.is_discarded()) {
            return 0;
        }
        // Keep every path inside the scratch directory.
        if (json_arguments.is_object()) {
            for (auto& [key, value] : json_arguments.items()) {
                if (is_path_key(key) && value.is_string()) {
                    auto& path = value.get_ref<std::string&>();
                    std::replace(path.begin(), path.end(), '/', '_');
                }
            }
        }
        // Arguments are built after the rewrite, so the dispatcher and the checks see the same
        // paths.
        arguments.emplace(json_arguments);
    }

    std::vector<std::string> queued;
    if (command && command->name == "frontend_is_ready") {
        // A duplicate and up to 16 body bytes (an empty string if the body is empty) are queued.
        // The answer must give all three back in order, the duplicate included.
        queued = {"first.hvault", std::string(rest.substr(0, 16)), "first.hvault"};
        for (const auto& path : queued) {
            tolvenar::vault::append_pending_path(path);
        }
    }

    // Counting the answers catches a command that answers twice or never.
    int answers = 0;
    Answer answer{false, nullptr};
    const bool handled = tolvenar::vault::dispatch_command({name, *arguments, [&](Answer given) {
                                                                ++answers;
                                                                answer = std::move(given);
                                                            }});

    if (!command) {
        fuzz::expect(!handled && answers == 0, "an unknown name is declined unanswered", name);
        return 0;
    }
    fuzz::expect(handled && answers == 1, "a command answers exactly once", name);

    if (command->name == "frontend_is_ready") {
        fuzz::expect(answer.success && answer.value == Json(queued),
                     "frontend_is_ready answers the queued paths in order");
    } else if (const auto refusal = expected_refusal(*command, *arguments)) {
        const std::string* text = answer.value.get_ptr<const std::string*>();
        fuzz::expect(!answer.success && text && matches_refusal(*text, *refusal),
                     "the argument refusal", text ? std::string_view(*text) : refusal->c_str());
    } else {
        // A raw body is refused for every command with keys, and keyless frontend_is_ready was
        // handled above, so the arguments here always hold JSON.
        check_answer(*command, std::get<Json>(*arguments), answer);
    }
    // Each input ends with the seed restored and the remembered vault files dropped, so the next
    // input starts as a fresh process.
    reset_scratch();
    return 0;
}
