# The project's name and version as project() in CMakeLists.txt gives them, not as a build folder
# holds them, so that a package named by stale or hand-set variables is caught.
# project_name_and_version: prints "NAME VERSION", e.g. "dbupdate 1.0".
project_name_and_version() {
  sed -n 's/^project(\([A-Za-z0-9_.+-]*\) VERSION \([0-9.]*\).*/\1 \2/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
}
