# The Debian packages, made by CPack from the install components:
#   tarvex          (programs)       the dialog and tarvex-solve, the desktop
#                                    entry, icons, metainfo, manual pages and
#                                    bash completion
#   libtarvex-dev   (development)    headers, static libraries, the CMake
#                                    package and tarvex.pc
#   python3-tarvex  (debian_python)  the module where Debian's python3 looks
#   tarvex-mpi      (mpi)            tarvex-solve-mpi and its manual page, in an
#                                    MPI build alone
# under /usr, their library dependencies found by dpkg-shlibdeps. Each also
# holds /usr/share/doc/<package>/copyright (the MIT licence of LICENSE) and
# changelog.gz, installed only into packages (EXCLUDE_FROM_ALL).
# Made with `cpack -G DEB` (or the target "package") in the build folder,
# into that folder; packaging/check_debian_packages.sh makes, lints, installs
# and removes them.

set(TARVEX_PACKAGE_CONTACT "The Tarvex developers <developers@tarvex.example>"
    CACHE STRING "Maintainer of the Debian packages (a placeholder until the project's own is set here)")
if(NOT DEFINED TARVEX_HOMEPAGE_URL)
  set(TARVEX_HOMEPAGE_URL "https://tarvex.example")
endif()

set(tarvex_debian_components programs development)
set(tarvex_package_names tarvex libtarvex-dev)
if(TARGET tarvex_python)
  list(APPEND tarvex_debian_components debian_python)
  list(APPEND tarvex_package_names python3-tarvex)
endif()
if(TARGET tarvex-solve-mpi)
  list(APPEND tarvex_debian_components mpi)
  list(APPEND tarvex_package_names tarvex-mpi)
endif()

# copyright, in Debian's machine-readable form, with LICENSE's text.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence " ${licence}")
set(debian_doc_dir ${PROJECT_BINARY_DIR}/packaging)
file(WRITE ${debian_doc_dir}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Tarvex\n"
     "Source: ${TARVEX_HOMEPAGE_URL}\n"
     "\n"
     "Files: *\n"
     "Copyright: The Tarvex developers\n"
     "License: MIT\n"
     "${licence}\n")

# changelog.gz: this version alone, dated its release day, compressed
# without a name or time stamp.
execute_process(COMMAND date -u -R -d "${TARVEX_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${debian_doc_dir}/changelog
     "tarvex (${PROJECT_VERSION}) unstable; urgency=medium\n"
     "\n"
     "  * Release ${PROJECT_VERSION}.\n"
     "\n"
     " -- ${TARVEX_PACKAGE_CONTACT}  ${release_time}\n")
execute_process(COMMAND gzip -9 -n -c ${debian_doc_dir}/changelog OUTPUT_FILE ${debian_doc_dir}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)

foreach(component package IN ZIP_LISTS tarvex_debian_components tarvex_package_names)
  install(FILES ${debian_doc_dir}/copyright ${debian_doc_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "The Tarvex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARVEX_PACKAGE_CONTACT})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Each package's synopsis is the first line of its own description below:
# CPack puts a summary before it unless the summary is its default one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_COMPONENTS_ALL ${tarvex_debian_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARVEX_HOMEPAGE_URL})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "dense linear system solver, bit for bit by one fixed method
Tarvex solves a dense linear system A x = b read from text, NumPy .npy or
Matrix Market files (of order up to 10000 in the dialog, as far as memory
holds in tarvex-solve), by one fixed Gaussian elimination (a row exchange only
where a diagonal element is exactly zero), writes x with 15 significant
digits and reports the discrepancy, the sum of squares of A x - b. Every
result is bit for bit what that method gives in IEEE double.
.
This package holds the dialog program tarvex and the command-line solver
tarvex-solve, with their manual pages and the bash completion of
tarvex-solve. Licence: MIT.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "dense linear system solver, bit for bit (C++ library)
Tarvex solves a dense linear system A x = b by one fixed Gaussian
elimination, every result bit for bit what that method gives in IEEE double.
.
This package holds the C++20 headers and the static libraries tarvex_core
(Vector, Matrix, the elimination, the residual) and tarvex_run (the data
files and the whole run), with the CMake package Tarvex and tarvex.pc for
pkg-config. Licence: MIT.")
set(CPACK_DEBIAN_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_DEBIAN_PYTHON_DESCRIPTION "dense linear system solver, bit for bit (Python 3 module)
Tarvex solves a dense linear system A x = b by one fixed Gaussian
elimination, every result bit for bit what that method gives in IEEE double.
.
This package holds the Python 3 module tarvex: the method on NumPy arrays,
and the data files read and written as tarvex-solve does. Licence: MIT.")
set(CPACK_DEBIAN_MPI_PACKAGE_SECTION math)
set(CPACK_DEBIAN_MPI_DESCRIPTION "dense linear system solver, bit for bit (over MPI processes)
Tarvex solves a dense linear system A x = b by one fixed Gaussian
elimination, every result bit for bit what that method gives in IEEE double.
.
This package holds tarvex-solve-mpi, tarvex-solve over a grid of Open MPI
processes (started by mpirun), each holding its blocks of A: the same
solution file, byte for byte, on every process count and grid. Licence: MIT.")
# mpirun, which starts it.
set(CPACK_DEBIAN_MPI_PACKAGE_DEPENDS "openmpi-bin")
if(TARGET tarvex_python)
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)$" version_parts "${TARVEX_PYTHON_VERSION}")
  math(EXPR next_minor "${CMAKE_MATCH_2} + 1")
  set(CPACK_DEBIAN_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${TARVEX_PYTHON_VERSION}), python3 (<< ${CMAKE_MATCH_1}.${next_minor}), python3-numpy")
endif()

include(CPack)
