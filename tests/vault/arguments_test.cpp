/*
 * Tests the argument checks that the command dispatcher applies before running a command. A
 * refusal is an unsuccessful Answer whose text names the first offending key, in the order the
 * command reads its keys, and the reason. refusal() sends a call through the test helper call,
 * requires it to fail and returns that text. The tests also check that command_signatures lists
 * exactly the commands and keys the dispatcher enforces, that names it does not know are declined
 * without any answer, and that members a command does not read are ignored.
 */
#include "vault/arguments.hpp"

#include <gtest/gtest.h>

#include "crypto/random.hpp"
#include "dispatch_support.hpp"
#include "test_support.hpp"

namespace tolvenar::vault {
namespace {

using nlohmann::json;
using testing::call;

// Fails the enclosing test if the call succeeds; get<std::string> then requires the refusal's
// value to be a string.
std::string refusal(std::string_view command, const json& arguments) {
    const Answer answer = call(command, arguments);
    EXPECT_FALSE(answer.success);
    return answer.value.get<std::string>();
}

// Each value becomes the "path" member. Integers up to 18446744073709551615 stay integers, and the
// next value up is a floating point number. Floating point numbers are written without an exponent
// and always with a fractional part, so 5.0 and 1e2 appear as "5.0" and "100.0".
TEST(ArgumentRefusal, MistypedValuesNameTheirKind) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"null", "null"},
        {"[]", "sequence"},
        {"[\"a\"]", "sequence"},
        {"{}", "map"},
        {"true", "boolean `true`"},
        {"false", "boolean `false`"},
        {"5", "integer `5`"},
        {"-5", "integer `-5`"},
        {"18446744073709551615", "integer `18446744073709551615`"},
        {"18446744073709551616", "floating point `18446744073709552000.0`"},
        {"1.5", "floating point `1.5`"},
        {"-2.25", "floating point `-2.25`"},
        {"5.0", "floating point `5.0`"},
        {"1e2", "floating point `100.0`"},
        {"1e21", "floating point `1000000000000000000000.0`"},
        {"1e-7", "floating point `0.0000001`"},
        {"0.1", "floating point `0.1`"},
    };
    for (const auto& [value, kind] : cases) {
        // The JSON parser decides each type; 18446744073709551616 does not fit in 64 unsigned
        // bits, so it is read as a double.
        const json arguments = json::parse("{\"path\": " + std::string(value) + "}");
        EXPECT_EQ(refusal("check_vault_exists", arguments),
                  "invalid args `path` for command `check_vault_exists`: invalid type: " +
                      std::string(kind) + ", expected a string")
            << value;
    }
}

// Key matching is case-sensitive, so "Plaintext" does not supply plaintext. An array or string
// body is treated as having no keys, so the command's first key is reported missing.
TEST(ArgumentRefusal, MissingKeysAndByteBodies) {
    EXPECT_EQ(refusal("load_vault", {{"filename", "a.hvault"}}),
              "invalid args `password` for command `load_vault`: command load_vault missing "
              "required key password");
    EXPECT_EQ(refusal("encrypt_secret", {{"Plaintext", "x"}, {"key", "k"}}),
              "invalid args `plaintext` for command `encrypt_secret`: command encrypt_secret "
              "missing required key plaintext");
    EXPECT_EQ(refusal("log_to_backend", json::array({"message"})),
              "invalid args `message` for command `log_to_backend`: command log_to_backend "
              "missing required key message");
    EXPECT_EQ(refusal("decrypt_secret", json("ciphertext")),
              "invalid args `ciphertext` for command `decrypt_secret`: command decrypt_secret "
              "missing required key ciphertext");

    // A raw bytes body gets its own reason, still naming the command's first key.
    const Answer bytes = call("save_vault", CallArguments(RawBody{1, 2, 3}));
    EXPECT_FALSE(bytes.success);
    EXPECT_EQ(bytes.value,
              "invalid args `filename` for command `save_vault`: command save_vault expected a "
              "value for key filename but the IPC call used a bytes payload");
}

// Here content has the wrong type and filePath is missing; filePath is named because it is read
// first. Once filePath is given, tempPassword is read before content.
TEST(ArgumentRefusal, ArgumentsAreTakenInOrder) {
    // Both are wrong; the first in the command's order is the one named.
    EXPECT_EQ(refusal("export_shared_file", {{"content", 1}}),
              "invalid args `filePath` for command `export_shared_file`: command "
              "export_shared_file missing required key filePath");
    EXPECT_EQ(refusal("export_shared_file", {{"filePath", "f"}, {"content", 1}}),
              "invalid args `tempPassword` for command `export_shared_file`: command "
              "export_shared_file missing required key tempPassword");
}

class ArgumentRefusalFiles : public testing::ScratchDirectory {};

// FixedRandom with no data records every draw. Empty sizes and an empty scratch directory show
// that the refusal comes before any random draw or file write.
TEST_F(ArgumentRefusalFiles, SaveWithoutContentDrawsNothingAndWritesNothing) {
    tolvenar::testing::FixedRandom random({});
    EXPECT_EQ(refusal("save_vault", {{"filename", "a.hvault"}, {"password", "pw"}}),
              "invalid args `content` for command `save_vault`: command save_vault missing "
              "required key content");
    EXPECT_TRUE(random.sizes().empty());
    EXPECT_TRUE(entries().empty());
}

// The list that tolvenar-cmd prints: each key it names is the one a call
// without it is refused for, in the order the command reads them.
TEST_F(ArgumentRefusalFiles, CommandSignaturesNameTheKeysEachCommandReads) {
    // Starting from an empty object, each round expects the next key to be reported missing and
    // then sets it to "x". The order of signature.arguments must therefore match the order of the
    // checks. A fully filled call is never sent, so no command actually runs.
    tolvenar::testing::FixedRandom random({});
    std::vector<std::string_view> names;
    for (const CommandSignature& signature : command_signatures()) {
        names.push_back(signature.name);
        json given = json::object();
        for (const std::string_view key : signature.arguments) {
            const std::string name(signature.name);
            EXPECT_EQ(refusal(signature.name, given),
                      "invalid args `" + std::string(key) + "` for command `" + name +
                          "`: command " + name + " missing required key " + std::string(key));
            given[std::string(key)] = "x";
        }
    }
    // Fixes both the set of commands and their order.
    EXPECT_EQ(names,
              (std::vector<std::string_view>{
                  "save_vault", "load_vault", "export_shared_file", "check_vault_exists",
                  "encrypt_secret", "decrypt_secret", "log_to_backend", "frontend_is_ready"}));
    EXPECT_TRUE(entries().empty());
}

// Names must match exactly. A case change, surrounding spaces, a trailing newline, a prefix, the
// empty name and a plugin-style name all make dispatch_command return false without calling the
// answer callback.
TEST(Dispatch, DeclinesEveryOtherName) {
    for (const std::string_view name :
         {"Save_vault", "save_vault ", " save_vault", "save", "SAVE_VAULT", "",
          "plugin:dialog|open", "frontend_is_ready\n"}) {
        bool answered = false;
        const CallArguments arguments(json::object());
        EXPECT_FALSE(dispatch_command({name, arguments, [&](Answer) { answered = true; }})) << name;
        EXPECT_FALSE(answered) << name;
    }
}

// The extra member is ignored; "/" exists, so the answer is true.
TEST(Dispatch, MembersACommandDoesNotReadAreIgnored) {
    const Answer answer = call("check_vault_exists", {{"path", "/"}, {"extra", {1, 2}}});
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.value, true);
}

}  // namespace
}  // namespace tolvenar::vault
