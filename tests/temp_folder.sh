# The folder of this run of a shell test, sourced: made afresh under TMPDIR, exported as TMPDIR
# for the test and what it starts, and removed with everything in it when the test exits. The
# test's own clean-up goes in the function cleanup, which the trap calls first.
#   . tests/temp_folder.sh; prefix=$(mktemp -d)
run_folder=$(mktemp -d "${TMPDIR:-/tmp}/herd-test-XXXXXX")
export TMPDIR="$run_folder"
cleanup() { :; }
trap 'cleanup; rm -rf "$run_folder"' EXIT
