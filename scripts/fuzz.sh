#!/usr/bin/env bash
# Fuzzes the engine for a bounded time with libFuzzer, ASan and UBSan.
# Usage: scripts/fuzz.sh [seconds (default 300)] [more libFuzzer flags...]
# ORBISK_FUZZER=recovery_fuzzer fuzzes the recovery of broken archives
# instead of the engine as a whole (engine_fuzzer).
# The corpus grows in build/fuzz/corpus-FUZZER across runs; crashes land in
# build/fuzz/artifacts. A crash, once fixed, belongs in fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
scripts/install-deps.sh
cmake --preset fuzz >/dev/null
fuzzer=${ORBISK_FUZZER:-engine_fuzzer}
cmake --build --preset fuzz -j "${ORBISK_JOBS:-2}" --target "$fuzzer" fuzz_seeds
build=build/fuzz
corpus=$build/corpus-$fuzzer
mkdir -p "$corpus" "$build/artifacts"
"$build/fuzz/fuzz_seeds" "$build/seeds"
# Each run writes a fresh tree of files; on tmpfs that costs least.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
# -detect_leaks=0 must also silence the leak check at the process's exit.
case " $* " in *" -detect_leaks=0 "*) export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ;; esac
status=0
"$build/fuzz/$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$@" \
  "$corpus" "$build/seeds" 2>&1 | tee "$build/fuzz.log" || status=$?
echo "Corpus: $(find "$corpus" -type f | wc -l) inputs; findings: $(find "$build/artifacts" -type f | wc -l)"
exit "$status"
