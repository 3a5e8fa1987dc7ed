#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitizers/
# (or $KARVELLO_BUILD_DIR) and runs the whole suite under a virtual X server; a sanitizer report
# fails its test. The arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KARVELLO_BUILD_DIR=${KARVELLO_BUILD_DIR:-$root/build-sanitizers}
export KARVELLO_CONFIGURE="${KARVELLO_CONFIGURE:-} -DKARVELLO_SANITIZE=ON -DKARVELLO_BUILD_BENCH=OFF"
# Readers meet absurd sizes with std::bad_alloc, which the sanitizer gives only when asked to.
# The leaks of the X and OpenGL libraries at exit are not the program's.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0:handle_abort=1
# The undefined behaviour of platform libraries that is not the program's is listed beside this script.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp
exec "$root/scripts/test.sh" "$@"
