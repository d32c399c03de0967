# expect DESCRIPTION COMMAND...: runs COMMAND; when it fails, one line names the expectation and
# $failures counts it, so that a test script reports every expectation that does not hold.
failures=0
expect() {
  local what=$1; shift
  if ! "$@"; then echo "  FAILED: $what"; failures=$((failures + 1)); fi
}
