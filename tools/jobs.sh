# The one setting for how much runs at once, sourced by every script: JOBS, by default the
# cores this process may use. cmake --build and ctest read it through their own variables,
# so that a build or a test run started by a script takes no other figure.
JOBS="${JOBS:-$(nproc)}"
[[ "$JOBS" =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a positive number, not '$JOBS'" >&2; exit 2; }
export JOBS CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" CTEST_PARALLEL_LEVEL="$JOBS"
