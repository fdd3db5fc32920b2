/*
 * Tests of the embedded asset layer: Brotli decoding of stored files, content-type guessing,
 * serving a request path from an AssetTable with its fallbacks, and finding and hashing the page's
 * entry script. The compress helper makes real Brotli streams with the reference encoder. The
 * AssetServing fixture fills a table with such streams, then swaps one entry's bytes for junk so
 * that a file which fails to decode can be requested. serve_asset is expected to decode on demand
 * and to treat an undecodable file like a missing one.
 */
#include "platform/assets.hpp"

#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "platform/embed/embedding.hpp"

namespace tolvenar::platform {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The buffer is sized to the encoder's worst case plus slack. size goes in as the room available
// and comes back as the bytes written, so the resize trims the vector to the stream. Quality 5 is
// enough for these texts.
std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> output(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = output.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      output.data()));
    output.resize(size);
    return output;
}

TEST(AssetDecoding, RoundTripsAndRefusesBrokenStreams) {
    const std::string text(100000, 'a');
    const auto packed = compress(text);
    const auto decoded = brotli_decode(packed.data(), packed.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes(text));

    // A stream is refused when it is one byte short, when one byte follows its end, and when it is
    // junk, so brotli_decode accepts only a complete stream that ends exactly at the end of its
    // input.
    EXPECT_FALSE(brotli_decode(packed.data(), packed.size() - 1));  // cut short
    auto trailing = packed;
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decode(trailing.data(), trailing.size()));
    const std::uint8_t junk[] = {0xff, 0xff, 0xff};
    EXPECT_FALSE(brotli_decode(junk, sizeof junk));
}

// A path without an extension still gets text/plain when its bytes are printable words, and
// application/octet-stream when they are not.
TEST(AssetContentTypes, LeadingBytesThenExtension) {
    struct Case {
        const char* path;
        std::string content;
        const char* type;
    };
    const Case cases[] = {
        {"/index.html", "<!DOCTYPE html><html></html>", "text/html"},
        {"/index.html", "\n  <html lang=\"en\">", "text/html"},
        {"/assets/index-C5zkuccu.js", "import{a}from\"./x.js\";", "text/javascript"},
        {"/assets/index-CLoal1xJ.css", ":root{--a:1}", "text/css"},
        {"/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "image/png"},
        // An SVG goes by its extension even though it starts as markup.
        {"/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"/mark.SVG", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
        // The bytes win over a misleading extension.
        {"/picture.txt", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
        {"/data.json", "{\"a\":1}", "application/json"},
        {"/notes", "plain words", "text/plain"},
        {"/blob", std::string("\x01\x02\xff\xfe", 4), "application/octet-stream"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(content_type_for(test.path, bytes(test.content)), test.type) << test.path;
    }
}

class AssetServing : public ::testing::Test {
  protected:
    // The table entry records the uncompressed size next to the compressed bytes held in stored_.
    void add(std::string_view path, std::string_view content, std::string_view type) {
        stored_.push_back(compress(content));
        table_.files.push_back({path, type, stored_.back(), content.size()});
    }
    void SetUp() override {
        // Room for all five adds, so stored_ never reallocates while table_ refers to its
        // elements.
        stored_.reserve(8);
        add("/about.html", "about page", "text/html");
        add("/assets/app.js", "code", "text/javascript");
        add("/broken.html", "", "text/html");
        add("/guide/index.html", "guide page", "text/html");
        add("/index.html", "<!doctype html><div id=\"root\"></div>", "text/html");
        // Entry 2 is "/broken.html", the third one added, so this index depends on the order of
        // the adds above. Its two 0xff bytes do not decode.
        table_.files[2].compressed = std::span(junk_);
    }
    // "(none)" stands for no answer at all, which no real path can equal.
    std::string served_path(std::string_view request) {
        const auto served = serve_asset(request, table_);
        return served ? served->path : "(none)";
    }

    std::vector<std::vector<std::uint8_t>> stored_;
    const std::uint8_t junk_[2] = {0xff, 0xff};
    config::AssetTable table_;
};

// The lookup order is the exact path, then the path with ".html", then the path as a directory
// with "index.html" (with or without a trailing slash), and last "/index.html" for anything else.
// A near miss such as a ".map" next to a real script also falls through to the entry page.
TEST_F(AssetServing, FallsBackThroughHtmlAndIndexToTheEntryPage) {
    EXPECT_EQ(served_path("/assets/app.js"), "/assets/app.js");
    EXPECT_EQ(served_path("/about"), "/about.html");
    EXPECT_EQ(served_path("/guide"), "/guide/index.html");
    EXPECT_EQ(served_path("/guide/"), "/guide/index.html");
    EXPECT_EQ(served_path("/"), "/index.html");
    EXPECT_EQ(served_path("/no/such/page"), "/index.html");
    EXPECT_EQ(served_path("/assets/app.js.map"), "/index.html");
    // A file that does not decode counts as missing.
    EXPECT_EQ(served_path("/broken.html"), "/index.html");
    EXPECT_EQ(served_path("/broken"), "/index.html");
}

TEST_F(AssetServing, AnswersTheDecodedBytesWithTheStoredType) {
    const auto served = serve_asset("/nowhere", table_);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->bytes, bytes("<!doctype html><div id=\"root\"></div>"));
    EXPECT_EQ(served->content_type, "text/html");
    EXPECT_EQ(serve_asset("/assets/app.js", table_)->content_type, "text/javascript");
}

// pop_back drops "/index.html", the last entry added, so there is no entry page left to fall back
// to.
TEST_F(AssetServing, WithoutAnEntryPageAnUnknownPathHasNoAnswer) {
    table_.files.pop_back();
    EXPECT_FALSE(serve_asset("/nowhere", table_));
}

// entry_script takes the src of a module script, whatever its attribute order, and turns a leading
// "./" into "/". It gives an empty string when there is no module script. hash_source wraps the
// Base64 digest as 'sha256-…'. The second expected value is for the empty input.
TEST(AssetEmbedding, FindsTheEntryModuleScriptAndHashesIt) {
    EXPECT_EQ(entry_script(R"(<script type="module" crossorigin src="/assets/index-C5zkuccu.js">)"
                           R"(</script>)"),
              "/assets/index-C5zkuccu.js");
    EXPECT_EQ(entry_script(R"(<script src="./assets/a.js" type="module"></script>)"),
              "/assets/a.js");
    EXPECT_EQ(entry_script(R"(<script src="/legacy.js"></script>)"), "");
    // SHA-256 of "abc", in hash-source form.
    EXPECT_EQ(hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace tolvenar::platform
