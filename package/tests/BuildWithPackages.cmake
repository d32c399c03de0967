# cmake -DSOURCE_DIR=<project> -DSCRATCH_DIR=<folder of its own> -DGENERATOR=<generator>
#       -DMAKE_PROGRAM=<make program> -DCXX_COMPILER=<compiler> -DBUILD_TYPE=<type>
#       -DTARGET=<target that embeds the package> -DBAD_PACKAGE=<folder> -DEXPECTED=<error>
#       -DGOOD_PACKAGE=<folder> -P BuildWithPackages.cmake
# Builds the embedding step of the project itself, first with a package the check must refuse,
# then, in the same folder, with one it must let through. A build that embeds a broken package
# without stopping fails here, and so does one that no longer recovers once the package is good.

# What an earlier run left (the other package embedded, another compiler) must not decide this one.
file(REMOVE_RECURSE "${SCRATCH_DIR}")

function(build_with_package Package OutResult OutOutput)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}" -G "${GENERATOR}"
            "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
            "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DDBUPDATE_BUILD_TESTS=OFF
            -DDBUPDATE_BUILD_BENCHMARKS=OFF "-DDBUPDATE_PACKAGE_DIR=${Package}"
    RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
  if(NOT Result EQUAL 0)
    message(FATAL_ERROR "Configuring ${SOURCE_DIR} in ${SCRATCH_DIR} with the package in "
                        "${Package} failed:\n${Output}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH_DIR}" --target "${TARGET}"
    RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
  set(${OutResult} "${Result}" PARENT_SCOPE)
  set(${OutOutput} "${Output}" PARENT_SCOPE)
endfunction()

build_with_package("${BAD_PACKAGE}" Result Output)
if(Result EQUAL 0)
  message(FATAL_ERROR "${TARGET} was built with the unusable package in ${BAD_PACKAGE}:\n${Output}")
endif()
# The author has to be told where the fault is, not only that the build failed.
string(FIND "${Output}" "${EXPECTED}" Found)
if(Found EQUAL -1)
  message(FATAL_ERROR "Building ${TARGET} with the package in ${BAD_PACKAGE} failed without "
                      "\"${EXPECTED}\":\n${Output}")
endif()

build_with_package("${GOOD_PACKAGE}" Result Output)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "Building ${TARGET} with the package in ${GOOD_PACKAGE} failed:\n${Output}")
endif()
