#!/usr/bin/env bash
# Installs every Debian package of packages.txt that is missing; quick when all are there (one
# query for the whole list).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
wanted=()
while read -r p _ || [ -n "${p:-}" ]; do
  case "$p" in '' | '#'*) ;; *) wanted+=("$p") ;; esac
done < "$here/packages.txt"
declare -A installed=()
# A package of several architectures has a line for each; one installed is enough. Names the
# database does not know are told on stderr and make the query fail: they are missing.
while IFS=$'\t' read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  [ -n "${installed[${p%%:*}]+set}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
