#!/usr/bin/env bash
# Short, bounded libFuzzer runs of every fuzz target (clang, with ASan and
# UBSan). Longer runs by hand:
#   FUZZ_SECONDS=3600 bash tests/stages/50-fuzz.sh [target ...]
# A crash, a hang or a wrong answer fails the stage; the input is kept under
# build/fuzz/artifacts/ and belongs in tests/fuzz/regressions/TARGET/ once the
# fault is fixed, where every ctest run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/scripts/setup.sh"

seconds=${FUZZ_SECONDS:-45}
parallel=${FUZZ_PARALLEL:-2}
build=${FUZZ_BUILD:-$root/build/fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVENAR_FUZZ=ON -DTOLVENAR_SANITIZE=ON -DTOLVENAR_APP=OFF -DTOLVENAR_BENCH=OFF \
    -DTOLVENAR_TESTS=OFF -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null

mapfile -t available < <(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(fuzz-[a-z0-9_-]*\)$/\1/p' \
    | grep -v '^fuzz-replay-' | sed 's/^fuzz-//' | sort)
targets=("$@")
((${#targets[@]})) || targets=("${available[@]}")
if ((${#targets[@]} == 0)); then
    echo "no fuzz targets in the tree yet"
    exit 0
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz-}"

source "$root/tests/stages/lib/leak-probe.sh"
export ASAN_OPTIONS="detect_leaks=$leaks:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/artifacts" "$build/logs"

run_one() {
    local name=$1
    local work
    work=$(mktemp -d)
    mkdir -p "$work/corpus" "$work/cwd"
    # Run in a scratch directory: the command fuzzer writes files relative to it.
    local status=0
    (cd "$work/cwd" && "$build/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
        "$work/corpus" "$root/tests/fuzz/corpus/$name") >"$build/logs/$name.log" 2>&1 || status=$?
    rm -rf "$work"
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log" | tail -1)
    if ((status == 0)); then
        echo "fuzz $name: ${runs:-?} executions in ${seconds} s, nothing found"
    else
        echo "fuzz $name: FAILED after ${runs:-?} executions (log: $build/logs/$name.log)"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|wrong answer|artifact_prefix|Test unit written)' \
            "$build/logs/$name.log" | head -20
    fi
    return $status
}

failed=0
pids=()
names=()
for name in "${targets[@]}"; do
    run_one "$name" &
    pids+=($!)
    names+=("$name")
    if ((${#pids[@]} >= parallel)); then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done
exit $failed
