# wine_start PREFIX: a Wine of our own in PREFIX, quiet (console programs need no display), with
# no offer to install .NET or Gecko into a new prefix. One wineserver for the whole run, kept alive
# between programs, and Wine's service processes started once with our output detached: whoever
# starts them first hands them its output, and whoever reads that output (a build's test listing,
# ctest, CI) would wait for them to end. The caller stops the server (wineserver -k) when done.
wine_start() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"  # wineserver starts only in a prefix folder that exists
  wineserver -k 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
}
