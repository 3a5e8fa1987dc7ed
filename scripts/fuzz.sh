#!/usr/bin/env bash
# Builds the readers' fuzzing harnesses with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ (or $KARVELLO_FUZZ_BUILD_DIR) and runs each over its seeds.
#   fuzz.sh [seconds]   each harness for that long (default 60), growing its corpus under
#                       fuzz/findings/corpus/; what it finds goes to fuzz/findings/<harness>/
#   fuzz.sh --runs N    each harness over its seeds and then N inputs of fixed random seed,
#                       writing nothing back: the same inputs every time, for the landing check
# One line per harness: runs, new coverage, crashes. Exits non-zero when any harness crashed,
# but for the known findings of fuzz/pending-findings, which are counted apart.
# The seeds are the tests' own fixture files: $KARVELLO_FIXTURE_DIR when it holds them (written
# by a test run with it set), else the reader tests are run here to write them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVELLO_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${KARVELLO_JOBS:-$(nproc)}
seconds=60 runs=
case "${1:-}" in
  --runs) runs=${2:?--runs needs a number} ;;
  "") ;;
  *) seconds=$1 ;;
esac

"$root/scripts/install-deps.sh" --fuzz
mkdir -p "$build"
# Only the harnesses and what they link: no tests, no benchmarks.
KARVELLO_BUILD_DIR="$build" KARVELLO_BUILD_TYPE=Fuzz KARVELLO_JOBS=$jobs \
  KARVELLO_CONFIGURE="-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DKARVELLO_FUZZ=ON
    -DKARVELLO_BUILD_TESTS=OFF -DKARVELLO_BUILD_BENCH=OFF" \
  "$root/scripts/build.sh" --target fuzz_harnesses >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log"; echo "the harnesses did not build" >&2; exit 1; }

fixtures=${KARVELLO_FIXTURE_DIR:-}
if [ -z "$fixtures" ] || [ -z "$(ls -A "$fixtures" 2>/dev/null)" ]; then
  fixtures=$build/fixtures
  rm -rf "$fixtures"
  mkdir -p "$fixtures"
  KARVELLO_FIXTURE_DIR=$fixtures "$root/scripts/test.sh" \
    -R 'Reading|Files|MeshFileDocument|ProjectFile|VolumeCommands|CadExchange|FileCommand|FluentNastranCommands|StarCcmImportCommand' \
    >"$build/fixture-tests.log" || { tail -n 30 "$build/fixture-tests.log"; echo "the reader tests failed" >&2; exit 1; }
fi
python3 "$root/fuzz/make-seeds.py" "$fixtures" "$build/seeds" >/dev/null

findings=$root/fuzz/findings
logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$findings" "$logs"
# A failed allocation is a reader's own error path (std::bad_alloc), not a crash; only reads that
# ask the sanitizer for more than the limits below count.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:handle_abort=1
export LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one harness; its libFuzzer output goes to the log.
run_one() {
  local target=$1 seeds=$build/seeds/$1 artifacts=$findings/$1/
  mkdir -p "$artifacts" "$seeds"
  local options=(-rss_limit_mb=2048 -timeout=60 -close_fd_mask=1 -artifact_prefix="$artifacts" -print_final_stats=1)
  if [ -n "$runs" ]; then
    local scratch
    scratch=$(mktemp -d)
    # OpenCASCADE's exchange readers take long over each input, and a project's CAD is parsed by
    # the companion program, which takes a while to start: fewer of those runs.
    local count=$runs
    case $target in brep|iges|step|kvj) count=$((runs / 20)) ;; esac
    "$build/fuzz/fuzz_$target" "${options[@]}" -seed=1 -runs="$count" "$scratch" "$seeds" >"$logs/$target.log" 2>&1 || true
    rm -rf "$scratch"
  else
    local corpus=$findings/corpus/$target
    mkdir -p "$corpus"
    "$build/fuzz/fuzz_$target" "${options[@]}" -max_total_time="$seconds" "$corpus" "$seeds" >"$logs/$target.log" 2>&1 || true
  fi
}
export -f run_one
export build findings logs runs seconds

targets=$(find "$build/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sed 's/^fuzz_//' | sort)
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one {}'

# The units libFuzzer writes for a failed run: a crash, a leak, running out of memory or time.
failure_units='Test unit written to (.*/)?(crash|leak|oom|timeout)-[^/]*$'
clean=0
dirty=0
known=0
for target in $targets; do
  log=$logs/$target.log
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  initial=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  final=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | grep -o '[0-9]*$' || true)
  # libFuzzer also writes its slow inputs (slow-unit-*) as test units: those are no failure.
  crashes=$(grep -cE "$failure_units" "$log" || true)
  # A harness that did not end its runs normally failed as well, whatever it wrote.
  [ -n "$executed" ] || crashes=$((crashes > 0 ? crashes : 1))
  printf '%-10s runs %8s  new coverage %5s  crashes %s\n' "$target" "${executed:-0}" \
    "$(( ${final:-0} - ${initial:-0} ))" "$crashes"
  if [ "$crashes" -gt 0 ]; then
    if grep -q "^$target " "$root/fuzz/pending-findings"; then
      known=$((known + 1))
      echo "    known: $(sed -n "s/^$target  *//p" "$root/fuzz/pending-findings")"
    else
      dirty=$((dirty + 1))
    fi
    grep -h -E "^SUMMARY|$failure_units" "$log" | sed "s/^/    /" || true
  else
    clean=$((clean + 1))
  fi
done
# A harness whose only findings are the known ones of fuzz/pending-findings is counted apart.
echo "fuzzing: $clean passed, $dirty failed, $known with known findings only"
[ $dirty -eq 0 ] || { echo "logs in $logs" >&2; exit 1; }
