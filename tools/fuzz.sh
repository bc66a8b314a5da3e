#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in their own folder, writes their seed corpora with the
# test builders, then runs each harness for a bounded time and prints its speed and coverage.
#   FUZZ_DIR (build-fuzz)  FUZZ_SECONDS (60)  FUZZ_ONLY (harness names, space separated)  JOBS
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTUMBLORA_FUZZ=ON -DTUMBLORA_BUILD_GUI=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target fuzz_harnesses

fuzz_dir=$build_dir/fuzz
"$fuzz_dir/fuzz_seeds" "$fuzz_dir/corpus"
harnesses=${FUZZ_ONLY:-$(cd "$here/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|_fuzz\.cpp$||')}

failed=0
printf '%-16s %10s %10s %8s %s\n' harness runs exec/s edges result
for harness in $harnesses; do
  found=$fuzz_dir/found/$harness
  mkdir -p "$found" "$fuzz_dir/crashes"
  corpora=("$found" "$fuzz_dir/corpus/$harness")
  [[ -d $here/fuzz/corpus/$harness ]] && corpora+=("$here/fuzz/corpus/$harness")
  log=$fuzz_dir/$harness.log
  result=ok
  if ! "$fuzz_dir/fuzz_$harness" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$fuzz_dir/crashes/$harness-" "${corpora[@]}" >"$log" 2>&1; then
    result="FAILED (see $log)"
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-16s %10s %10s %8s %s\n' "$harness" "${runs:--}" "${speed:--}" "${edges:--}" "$result"
done
exit $failed
