#!/usr/bin/env bash
# Runs Convert to NURBS of featuretype (from the shared meshes) many times, each in a process of its
# own whose address space is used up after the split but for a room its heaps keep free, the rooms
# spread evenly between the smallest and the largest, and counts how each run ended: converted,
# "Out of memory" told, a check failed, ended by a signal (the program gone) or still running after
# two minutes (hung). Run it from the build folder:
#   ../scripts/with-xvfb.sh ../scripts/conversion-out-of-memory.sh [runs] [smallest MB] [largest MB]
set -uo pipefail
runs=${1:-50}
smallest=${2:-1}
largest=${3:-300}
tests=${KARVELLO_FITTING_TESTS:-fitting/tests/fitting_tests}
export KARVELLO_SHARED_MESHES=${KARVELLO_SHARED_MESHES:-/work/shared/meshes}
declare -A ended
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for ((i = 0; i < runs; ++i)); do
  room=$((smallest + (largest - smallest) * i / (runs > 1 ? runs - 1 : 1)))
  output=$(KARVELLO_CONVERSION_ROOM=$room timeout 120 "$tests" \
    --gtest_filter=UsersMeshes.DISABLED_ConvertsOrTellsOutOfMemoryWithTheRoomGiven \
    --gtest_also_run_disabled_tests 2>"$errors")
  status=$?
  if ((status == 124)); then
    how="hung"
  elif ((status > 128)); then
    how="ended by signal $((status - 128))"
  elif ((status != 0)); then
    how="failed a check"
  elif grep -q "conversion: out of memory" <<<"$output"; then
    how="told Out of memory"
  else
    how="converted"
  fi
  echo "room $room MB: $how"
  [[ $how == "failed a check" ]] && grep -A4 "Failure" <<<"$output" | sed 's/^/    /'
  [[ $how == "ended by signal"* ]] && grep -v '^hole$' "$errors" | tail -n 4 | sed 's/^/    /'
  ended[$how]=$((${ended[$how]:-0} + 1))
done
echo "of $runs runs:"
for how in "${!ended[@]}"; do
  echo "  ${ended[$how]} $how"
done
