# The installed C++ library: libtarvex_core.a and libtarvex_run.a, their
# public headers under include/tarvex/, the CMake package Tarvex (targets
# Tarvex::core and Tarvex::run) and tarvex.pc, as the install component
# "development".
#
# In the source tree the headers include one another as "core/..." and
# "run/..."; the installed copies say <tarvex/core/...> and <tarvex/run/...>,
# so that a consumer needs only the prefix's include folder on its path and
# no generic names like core/ land on it. Only the headers listed here are
# installed, and a listed header may include no unlisted one: the kernels,
# blocking and threads stay private.
set(TARVEX_PUBLIC_HEADERS
  core/vector.h
  core/matrix.h
  core/elimination_trace.h
  core/elimination_summary.h
  core/norms.h
  core/elimination.h
  core/pivoting.h
  core/reference_elimination.h
  core/factorisation.h
  core/extended_residual.h
  core/condition_estimate.h
  core/refinement.h
  core/residual.h
  run/run_basics.h
  run/run_observer.h
  run/run_sources.h
  run/run_report.h
  run/run_request.h
  run/run_result.h
  run/run_computation.h
)

set(tarvex_public_dir ${PROJECT_BINARY_DIR}/public)
foreach(header IN LISTS TARVEX_PUBLIC_HEADERS)
  set(source ${PROJECT_SOURCE_DIR}/${header})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX MATCHALL "#include \"(core|run)/[^\"]+\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${line}")
    if(NOT included IN_LIST TARVEX_PUBLIC_HEADERS)
      message(FATAL_ERROR "The public header ${header} includes ${included}, which is not public: "
                          "add it to TARVEX_PUBLIC_HEADERS in cmake/install_library.cmake if consumers "
                          "need it, or include it in a source file instead.")
    endif()
  endforeach()
  string(REGEX REPLACE "#include \"((core|run)/[^\"]+)\"" "#include <tarvex/\\1>" text "${text}")
  file(WRITE ${tarvex_public_dir}/staging/${header} "${text}")
  get_filename_component(folder ${header} DIRECTORY)
  file(MAKE_DIRECTORY ${tarvex_public_dir}/tarvex/${folder})
  # Rewritten only when changed, so that nothing rebuilds for nothing.
  file(COPY_FILE ${tarvex_public_dir}/staging/${header} ${tarvex_public_dir}/tarvex/${header} ONLY_IF_DIFFERENT)
  install(FILES ${tarvex_public_dir}/tarvex/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarvex/${folder}
          COMPONENT development)
endforeach()

set_target_properties(tarvex_core PROPERTIES EXPORT_NAME core)
set_target_properties(tarvex_run PROPERTIES EXPORT_NAME run)
install(TARGETS tarvex_core tarvex_run EXPORT TarvexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

include(CMakePackageConfigHelpers)
set(tarvex_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvex)
install(EXPORT TarvexTargets NAMESPACE Tarvex:: DESTINATION ${tarvex_cmake_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarvexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/TarvexConfig.cmake INSTALL_DESTINATION ${tarvex_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarvexConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarvexConfig.cmake ${PROJECT_BINARY_DIR}/TarvexConfigVersion.cmake
        DESTINATION ${tarvex_cmake_dir} COMPONENT development)

# tarvex.pc finds the prefix from its own place: ${pcfiledir} and as many
# ".." as the library folder is deep, plus one for pkgconfig/.
file(RELATIVE_PATH TARVEX_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TARVEX_PC_UP "${TARVEX_PC_UP}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvex.pc.in ${PROJECT_BINARY_DIR}/tarvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
