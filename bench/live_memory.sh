#!/usr/bin/env bash
# The running terminal's memory after login (goal at most 180 MB):
#   bench/live_memory.sh [--after SECONDS]... [BUILD_DIR [BUILD_DIR2]]
# starts ./run.sh against each build dir (default build/) under Xvfb, logs in, closes the start's
# messages and the trading panel and leaves the terminal on the board of its default page; then,
# 5 seconds later (and after each further --after), prints the terminal's resident memory (its
# anonymous and file-backed parts beside) and that of the web engine's helper processes, which
# the page a login shows starts. With two build dirs both run at once.
set -euo pipefail
. "$(dirname "$0")/live_lib.sh"
marks=(5)
while [ $# -gt 0 ]; do
  case "$1" in
    --after) marks+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
live_builds "$@"
for i in "${!builds[@]}"; do
  s=${slots[$i]}
  live_start "$s" "${builds[$i]}"
  echo "$s: ${builds[$i]}, terminal ${live_pid[$s]} on ${live_display[$s]}"
done

# kb PID FIELD: a field of the process's status in kB (0 when it is gone).
kb() { awk -v f="$2:" '$1 == f { print $2; found = 1 } END { if (!found) print 0 }' "/proc/$1/status" 2>/dev/null || echo 0; }

start=$SECONDS
for mark in $(printf '%s\n' "${marks[@]}" | sort -n); do
  [ $((SECONDS - start)) -lt "$mark" ] && sleep $((mark - (SECONDS - start)))
  for i in "${!builds[@]}"; do
    s=${slots[$i]} p=${live_pid[$s]}
    helpers=0 count=0
    for h in $(pgrep -s "${live_sid[$s]}" -f QtWebEngineProcess || true); do
      helpers=$((helpers + $(kb "$h" VmRSS))) count=$((count + 1))
    done
    awk -v s="$s" -v t="$mark" -v l="$(live_load)" -v rss="$(kb "$p" VmRSS)" -v anon="$(kb "$p" RssAnon)" \
      -v file="$(kb "$p" RssFile)" -v n="$count" -v h="$helpers" 'BEGIN {
      printf "%s at %d s (load %s): terminal %.1f MB (anonymous %.1f, files %.1f); %d web helpers %.1f MB; together %.1f MB\n",
        s, t, l, rss / 1024, anon / 1024, file / 1024, n, h / 1024, (rss + h) / 1024 }'
  done
done
