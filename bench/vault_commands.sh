#!/usr/bin/env bash
# Whole-process timings of save_vault and load_vault through tolvenar-cmd at
# 1 KiB and 64 MiB of content, medians of a few runs. Prints figures only; it
# passes or fails on nothing but a command's failure.
#   bash bench/vault_commands.sh [path/to/tolvenar-cmd] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmd=${1:-$root/build/tolvenar-cmd}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'; }
milliseconds() {  # milliseconds COMMAND...: runs it, prints its wall time
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

for size in 1024 67108864; do
    content=$(head -c "$size" /dev/zero | tr '\0' 'n')
    printf '{"filename":"%s/bench.hvault","password":"correct horse battery staple","content":"%s"}' \
        "$work" "$content" >"$work/save.json"
    printf '{"filename":"%s/bench.hvault","password":"correct horse battery staple"}' "$work" \
        >"$work/load.json"
    save=$(for _ in $(seq "$runs"); do milliseconds "$cmd" save_vault - <"$work/save.json"; done | median)
    load=$(for _ in $(seq "$runs"); do milliseconds "$cmd" load_vault - <"$work/load.json"; done | median)
    echo "content $size bytes: save_vault ${save} ms, load_vault ${load} ms (whole process, median of $runs)"
done
