// save_vault then load_vault through dispatch_command, at 1 KiB and 64 MiB of
// content, in a scratch directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "vault/dispatcher.hpp"

namespace {

using tolvenar::vault::Answer;
using tolvenar::vault::CallArguments;

// Gives each benchmark run its own directory under /tmp, which is deleted with everything in it
// when the benchmark function returns.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        char pattern[] = "/tmp/tolvenar-bench-XXXXXX";
        // mkdtemp replaces the six X's in the array and creates the directory. path_ copies the
        // result before the array goes out of scope.
        path_ = ::mkdtemp(pattern);
    }
    // remove_all also removes the vault file the runs wrote inside the directory.
    ~ScratchDirectory() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Reports true only when the callback was handed an Answer with success set. If the callback never
// runs, answer stays empty and the result is false. The value dispatch_command returns is ignored.
bool dispatch(std::string_view name, const CallArguments& arguments) {
    std::optional<Answer> answer;
    (void)tolvenar::vault::dispatch_command(
        {name, arguments, [&answer](Answer given) { answer = std::move(given); }});
    return answer && answer->success;
}

void BM_SaveThenLoadVault(benchmark::State& state) {
    const ScratchDirectory scratch;
    const std::string filename = scratch.file("bench.hvault");
    const CallArguments save_arguments(
        nlohmann::json{{"filename", filename},
                       {"password", "correct horse battery staple"},
                       {"content", std::string(static_cast<std::size_t>(state.range(0)), 'n')}});
    const CallArguments load_arguments(
        nlohmann::json{{"filename", filename}, {"password", "correct horse battery staple"}});
    for (auto _ : state) {
        // The || short-circuits, so a failed save skips the load. Each load reads the file its own
        // iteration just saved.
        if (!dispatch("save_vault", save_arguments) || !dispatch("load_vault", load_arguments)) {
            state.SkipWithError("a command failed");
            break;
        }
    }
    // Counts the content once per iteration, though each iteration runs two commands. For example,
    // 10 iterations at 1 KiB give 10240 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveThenLoadVault)->Arg(1 << 10)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

// Every iteration saves to the same filename. Only the first save creates the file; later saves
// write over the one before.
void BM_SaveVault(benchmark::State& state) {
    const ScratchDirectory scratch;
    const CallArguments arguments(
        nlohmann::json{{"filename", scratch.file("bench.hvault")},
                       {"password", "correct horse battery staple"},
                       {"content", std::string(static_cast<std::size_t>(state.range(0)), 'n')}});
    for (auto _ : state) {
        if (!dispatch("save_vault", arguments)) {
            state.SkipWithError("save_vault failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveVault)->Arg(1 << 10)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_LoadVault(benchmark::State& state) {
    const ScratchDirectory scratch;
    const std::string filename = scratch.file("bench.hvault");
    // An untimed save that creates the file the loop loads. Its result is not checked, so a failed
    // save shows up as load_vault failing in the first iteration.
    dispatch("save_vault",
             CallArguments(nlohmann::json{
                 {"filename", filename},
                 {"password", "correct horse battery staple"},
                 {"content", std::string(static_cast<std::size_t>(state.range(0)), 'n')}}));
    const CallArguments arguments(
        nlohmann::json{{"filename", filename}, {"password", "correct horse battery staple"}});
    for (auto _ : state) {
        if (!dispatch("load_vault", arguments)) {
            state.SkipWithError("load_vault failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadVault)->Arg(1 << 10)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
