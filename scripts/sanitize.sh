#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer into its own folder
# (build-sanitize/, or $KORLAN_SANITIZE_DIR) and runs the test suite there. KORLAN_JOBS sets the
# parallel jobs of the build and of ctest (default: every core). Arguments go to ctest
# (scripts/sanitize.sh -R PageFile). The exit status is ctest's: 0 when the suite ran clean.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KORLAN_SANITIZE_DIR:-$here/build-sanitize}
jobs=${KORLAN_JOBS:-$(nproc)}

# Every finding ends the program that made it, so a test with one fails and names it. Leaks are
# not looked for: the GUI libraries keep their caches until the process ends. An allocation the
# memory cannot hold fails as it does outside the sanitizer, so its handling is what is tested.
# The web engine library deletes some of its own objects through another type than it made them
# with; that is its finding, not ours.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:allocator_may_return_null=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
fi
# The build runs the test programs to list their tests: the options above hold there too.
cmake --build "$build" -j "$jobs"
cd "$build"
ctest -j "$jobs" --output-on-failure "$@"
