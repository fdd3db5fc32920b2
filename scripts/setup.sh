#!/usr/bin/env bash
# Installs what the build needs: Debian packages only when missing, then the
# interface's npm packages from its lockfile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  # node and npm may come from elsewhere on a developer machine.
  if [[ "$package" == nodejs || "$package" == npm ]]; then
    command -v "${package/nodejs/node}" >/dev/null 2>&1 && continue
  fi
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done < "$root/scripts/packages.txt"

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq || true
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ -f "$root/interface/package-lock.json" ]]; then
  stamp="$root/interface/node_modules/.lock-stamp"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$root/interface/package-lock.json" "$stamp"; then
    (cd "$root/interface" && npm ci --no-audit --no-fund)
    cp "$root/interface/package-lock.json" "$stamp"
  fi
fi
