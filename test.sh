#!/usr/bin/env bash
# Installs what is missing, builds every test and runs them all through ctest.
set -euo pipefail
PELMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${PELMORA_ROOT}/tools/setup.sh"

pelmora_ensure_packages "${PELMORA_PACKAGES[@]}"

# Debug keeps JUCE's assertions on.
pelmora_build "${PELMORA_ROOT}/build/debug" Debug
ctest --test-dir "${PELMORA_ROOT}/build/debug" --output-on-failure --parallel "$(pelmora_jobs)"

# The cross-thread tests again, under ThreadSanitizer: a race is a failure even when the
# results happen to come out right.
pelmora_build "${PELMORA_ROOT}/build/tsan" RelWithDebInfo PelmoraRaceTests -- \
    -DPELMORA_SANITIZE=thread
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "${PELMORA_ROOT}/build/tsan" --output-on-failure -L race

# libFuzzer feeds the state loader arbitrary bytes under AddressSanitizer and
# UndefinedBehaviorSanitizer for a bounded time; only the fuzzer's own targets are built there.
pelmora_build "${PELMORA_ROOT}/build/fuzz" Debug PelmoraStateFuzzer PelmoraFuzzSeeds -- \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPELMORA_BUILD_TESTS=OFF -DPELMORA_BUILD_FUZZER=ON -DPELMORA_SANITIZE=address,undefined
ctest --test-dir "${PELMORA_ROOT}/build/fuzz" --output-on-failure
