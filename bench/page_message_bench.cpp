// Reading a save's page message of 64 MiB of space content, the way the
// window reads it: the content inside the message's JSON text (as every
// message but a save's comes), and beside it. The content is the JSON text
// of notes: long runs of plain HTML with a quoted attribute now and then,
// which the message's text escapes.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/page_message.hpp"

namespace {

std::string space_content(std::size_t size) {
    std::string content = "[";
    for (int note = 0; content.size() < size; ++note) {
        nlohmann::json record{{"id", std::to_string(1700000000000 + note)},
                              {"title", "Note " + std::to_string(note)},
                              {"content", ""}};
        std::string html;
        while (html.size() < (1 << 20)) {
            html +=
                "<p>Paragraph of a note with <strong>bold words</strong> and plain text "
                "that runs on for a line or two.</p><p><img src=\"data:image/png;base64,";
            html.append(600, 'Q');
            html += "\"></p>";
        }
        record["content"] = html;
        content += (note == 0 ? "" : ",") + record.dump();
    }
    return content + "]";
}

const std::string& content() {
    static const std::string text = space_content(std::size_t{64} << 20);
    return text;
}

void BM_ContentInsideTheMessage(benchmark::State& state) {
    const std::string message =
        nlohmann::json{
            {"cmd", "save_vault"},
            {"args", {{"filename", "a.hvault"}, {"password", "pw"}, {"content", content()}}}}
            .dump();
    for (auto _ : state) {
        auto read = tolvenar::platform::read_page_message(message);
        if (!read) {
            state.SkipWithError("the message was refused");
            break;
        }
        tolvenar::platform::wipe_json(read->arguments);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content().size()));
}
BENCHMARK(BM_ContentInsideTheMessage)->Unit(benchmark::kMillisecond);

void BM_ContentBesideTheMessage(benchmark::State& state) {
    const std::string message =
        R"({"cmd":"save_vault","args":{"filename":"a.hvault","password":"pw"}})";
    for (auto _ : state) {
        auto read = tolvenar::platform::read_page_message(message, content());
        if (!read) {
            state.SkipWithError("the message was refused");
            break;
        }
        tolvenar::platform::wipe_json(read->arguments);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content().size()));
}
BENCHMARK(BM_ContentBesideTheMessage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
