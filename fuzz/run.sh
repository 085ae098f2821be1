#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)
# and runs each for a bounded time on a copy of its seed corpus.
#
#   fuzz/run.sh [SECONDS [TARGET...]]
#
# SECONDS per target, 60 by default; all targets unless some are named; JOBS targets at once
# (each fuzzes on one core). The build goes to build-fuzz (or $COOLDAD_FUZZ_BUILD). An input
# that crashes a target or breaks one of its checks is kept in <build>/artifacts/ and the
# script exits non-zero. Needs tools/setup.sh fuzz.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/jobs.sh"
"$root/tools/setup.sh" --check fuzz
seconds=${1:-60}
shift || true
build=${COOLDAD_FUZZ_BUILD:-$root/build-fuzz}
all=(fuzz_line_editor fuzz_parse_number fuzz_tune fuzz_write_text)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

declare -A max_len=([fuzz_line_editor]=4096 [fuzz_parse_number]=300 [fuzz_tune]=2048
                    [fuzz_write_text]=8192)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCOOLDAD_FUZZ=ON -DCOOLDAD_TESTS=OFF -DCOOLDAD_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
rm -f "$build/artifacts"/*.row
# One target's run: its row of the table in <build>/artifacts/<target>.row.
fuzz_one() {
  local t=$1 corpus="$work/$1" log="$build/artifacts/$1.log" start status=0 result=ok
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/$t"/* "$corpus/"
  start=$(date +%s)
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len="${max_len[$t]:-4096}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$corpus" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || result="FAILED (status $status, log $log)"
  printf '%-18s %10s %8s %8s %6s  %s\n' "$t" \
    "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" \
    "$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")" "$(($(date +%s) - start))" \
    "$(find "$corpus" -type f | wc -l)" "$result" >"$build/artifacts/$t.row"
  return "$status"
}
running=0
for t in "${targets[@]}"; do
  if ((running >= JOBS)); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait || true
failed=()
printf '%-18s %10s %8s %8s %6s  %s\n' target executions exec/s seconds corpus result
for t in "${targets[@]}"; do
  row=$(cat "$build/artifacts/$t.row" 2>/dev/null || echo "$t: no result")
  echo "$row"
  [[ "$row" == *"  ok" ]] || failed+=("$t")
done

if [ ${#failed[@]} -ne 0 ]; then
  for t in "${failed[@]}"; do
    echo "--- $t"
    grep -E -A3 'check failed|ERROR:|runtime error|Test unit written' "$build/artifacts/$t.log" |
      head -20
  done
  exit 1
fi
