#!/usr/bin/env bash
# Builds the fitting, regions and platform tests with ThreadSanitizer into build-tsan/ (or $KARVELLO_BUILD_DIR)
# and runs those that hand work to other threads under a virtual X server; a report that
# scripts/tsan.supp does not name fails its test. The arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export KARVELLO_BUILD_DIR=${KARVELLO_BUILD_DIR:-$root/build-tsan}
export KARVELLO_CONFIGURE="${KARVELLO_CONFIGURE:-} -DKARVELLO_TSAN=ON -DKARVELLO_BUILD_BENCH=OFF"
# Every report is printed, and the test then fails with the exit code.
export TSAN_OPTIONS="halt_on_error=0:exitcode=66:report_signal_unsafe=0:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
# VTK's TBB back end builds TBB's tasks in the program's own code and hands them over inside
# libtbb, which the sanitizer does not see; its back end of std::threads hands over through locks.
export VTK_SMP_BACKEND_IN_USE=STDThread
# That back end starts new threads for every parallel loop, which the sanitizer makes slow to
# start: two per loop still run side by side.
export VTK_SMP_MAX_THREADS=2
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" --target fitting_tests regions_tests platform_tests
# Without arguments, the tests that hand work to other threads: regions converted side by side
# (and cancelled), with the trace of each and the look of the run; CAD files split and drawn side by
# side; the region normals and the readers that work in pieces; the calls a stop leaves to run
# (healings, checks) and the end of a program past them.
threaded='^Conversion\.(RegionsSideBySide|HolesAndPiecesLeftOutCountOverTheWholeRunAlsoSideBySide|CancelOfRegionsSideBySide)'
threaded+='|^CadExchange\.(StepCompoundGivesGroupsThenLooseFacesInOrder|ManySolidsKeepTheirOrderAndColoursAcrossBatches)$'
threaded+='|^CadRegion\.BoxBecomesSixSharedEdgedFacesOfOneColour$|^RegionNormalsFilter\.'
threaded+='|^StlFiles\.ATriangleSoupOfAMillionCornersKeepsEveryFaceOnItsOwnPoints$'
threaded+='|^PlyFiles\.AHundredThousandColouredFacesKeepTheirPointsAndColours$'
threaded+='|^EqualPoints\.ClassesFollowTheFirstPointsWhateverTheOrder$'
threaded+='|^ShapeHealing\.|^StoppableCall\.|^ShapeValidity\.'
[ $# -gt 0 ] || set -- -R "$threaded"
cd "$KARVELLO_BUILD_DIR"
"$root/scripts/with-xvfb.sh" ctest --output-on-failure -j "${KARVELLO_JOBS:-$(nproc)}" "$@"
