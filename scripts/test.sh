#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: as built, and built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Then the tests of the screens and widgets, which
# read documents, run once more built by clang with AddressSanitizer and UndefinedBehaviorSanitizer,
# and the picture decoders are fuzzed for one minute. Last, the tests of the HTTP worker and its cache, the fetches
# and the decode pool run once more under ThreadSanitizer. No test uses the caller's X display: each
# window test and each end-to-end scenario starts an Xvfb of its own, and the other tests run with
# none.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
suppressions="$PWD/tests/sanitizers/lsan.supp"

run_suite() {
  local folder=$1
  shift
  bash scripts/build.sh "$folder" -DVELNORZUI_WERROR=ON "$@"
  (cd "$folder" && env -u DISPLAY ctest --output-on-failure -j "$jobs" --timeout 300)
}

echo "== tests, as built"
run_suite build

echo "== tests, with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite build-asan -DVELNORZUI_SANITIZE=address -DVELNORZUI_BUILD_BENCHMARKS=OFF

echo "== screen and widget tests, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer"
CC=clang CXX=clang++ cmake -S . -B build-clang-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORZUI_WERROR=ON \
  -DVELNORZUI_SANITIZE=address -DVELNORZUI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-clang-asan -j "$jobs" --target test_screens test_widgets
(cd build-clang-asan && env -u DISPLAY ctest --output-on-failure -j "$jobs" --timeout 300 -L 'screens|widgets')

echo "== picture decoders, one minute of fuzzing"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORZUI_WERROR=ON \
  -DVELNORZUI_BUILD_FUZZERS=ON -DVELNORZUI_BUILD_TESTS=OFF -DVELNORZUI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target image_decoder_fuzzer
# New inputs go to a working copy, so the saved corpus changes only by hand.
rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus && cp tests/fuzz/corpus/* build-fuzz/corpus/
if ! build-fuzz/image_decoder_fuzzer -max_total_time=60 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus >build-fuzz/fuzz.log 2>&1; then
  tail -n 80 build-fuzz/fuzz.log
  echo "fuzzing found a failing input: see build-fuzz/ (crash-*, timeout-*, oom-*)" >&2
  exit 1
fi
grep -E '^Done|^stat::' build-fuzz/fuzz.log

echo "== HTTP worker, fetch and decode pool tests, with ThreadSanitizer"
export TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/sanitizers/tsan.supp"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNORZUI_WERROR=ON -DVELNORZUI_SANITIZE=thread \
  -DVELNORZUI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target test_engine test_net test_screens
(cd build-tsan && env -u DISPLAY ctest --output-on-failure -j "$jobs" --timeout 300 -R 'HttpClient|HttpFetch|RemoteImage|DecodePool|ImageCompletion|ImagePipeline|LocalImagePreload|CachingTransport|HttpCacheOverSockets')

echo "== showcase server connections, with ThreadSanitizer"
cmake --build build-tsan -j "$jobs" --target test_showcase
(cd build-tsan && env -u DISPLAY ctest --output-on-failure -j "$jobs" --timeout 300 -R 'ShowcaseConnections')
