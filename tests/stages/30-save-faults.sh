#!/usr/bin/env bash
# Whole-process checks of tolvenar-cmd: its exit statuses and answer lines,
# and a save cut short by a file-size limit (prlimit --fsize), which must
# leave the previous vault file intact and no side file behind. Root feels a
# file-size limit, unlike a read-only directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cmd=${TOLVENAR_CMD:-$root/build/tolvenar-cmd}
[[ -x "$cmd" ]] || bash "$root/scripts/build.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() {  # check DESCRIPTION EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAILED: $1"; echo "  expected: $2"; echo "  actual:   $3"
        failures=$((failures + 1))
    fi
}
run() {  # run ARGS...: prints "STATUS OUTPUT"
    local output status=0
    output=$("$cmd" "$@") || status=$?
    echo "$status $output"
}

check "save answers true" '0 true' \
    "$(run save_vault '{"filename":"a.hvault","password":"pw","content":"old"}')"
check "load answers the content" '0 "old"' "$(run load_vault '{"filename":"a.hvault","password":"pw"}')"
check "a failure answer exits 1" '1 "Failed to read vault: No such file or directory (os error 2)"' \
    "$(run load_vault '{"filename":"missing.hvault","password":"pw"}')"
check "an unknown name exits 2" '2 "Command Load_vault not found"' "$(run Load_vault '{}')"
check "the log line comes before the answer" "0 [Frontend 穿透日志] hello
null" "$(run log_to_backend '{"message":"hello"}')"

# Standard input from a file (sized at once) and from a pipe (grown as it
# comes), read as strictly as a page's message.
printf '{"filename":"f.hvault","password":"pw","content":"%s"}' "$(head -c 200000 /dev/zero | tr '\0' 'f')" >request.json
check "arguments from a file on standard input" '0 true' "$(run save_vault - <request.json)"
rm request.json f.hvault
check "arguments through a pipe, past its first buffer" "0 $(head -c 200000 /dev/zero | tr '\0' 'g')" \
    "$(printf '{"message":"%s"}' "$(head -c 200000 /dev/zero | tr '\0' 'g')" | run log_to_backend - |
        sed -n '1s/^\([0-9]*\) \[Frontend 穿透日志\] /\1 /p')"
status=0
printf '\xef\xbb\xbf{"path":"a.hvault"}' | "$cmd" check_vault_exists - 2>/dev/null || status=$?
check "a byte-order mark before the arguments is refused, as before a page's message" 3 "$status"

status=0
help=$("$cmd" --help) || status=$?
check "--help exits 0" 0 "$status"
check "--help lists the eight commands with their arguments" "save_vault filename password content
load_vault filename password
export_shared_file filePath tempPassword content
check_vault_exists path
encrypt_secret plaintext key
decrypt_secret ciphertext key
log_to_backend message
frontend_is_ready (none)" "$(sed -n 's/^  \([a-z_][a-z_]*\)  *\(.*\)$/\1 \2/p' <<<"$help")"
status=0
usage=$("$cmd" 2>&1 >/dev/null) || status=$?
check "a call without a name is a usage error" 3 "$status"
check "a usage error prints the same help on standard error" "$help" "$usage"
status=0
output=$("$cmd" --page 2>/dev/null) || status=$?
check "--page without a message is a usage error, nothing on standard output" "3 " "$status $output"

before=$(sha256sum a.hvault)
big=$(head -c 300000 /dev/zero | tr '\0' 'n')
status=0
output=$(printf '{"filename":"a.hvault","password":"pw","content":"%s"}' "$big" |
    prlimit --fsize=65536 "$cmd" save_vault -) || status=$?
check "a save over the file-size limit fails" '1 "Failed to save vault: File too large (os error 27)"' \
    "$status $output"
check "the old vault file is intact" "$before" "$(sha256sum a.hvault)"
check "no side file remains" "a.hvault" "$(ls -A)"
check "the old vault still opens" '0 "old"' "$(run load_vault '{"filename":"a.hvault","password":"pw"}')"

((failures == 0)) || exit 1
echo "save fault checks passed"
