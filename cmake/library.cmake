# Installs the engine for programs that embed it: the static library, the
# public headers, a CMake package (find_package(Quorvel) gives Quorvel::engine)
# and a pkg-config file (quorvel.pc), as the Devel component: the Debian
# package of the programs leaves it out.
include(CMakePackageConfigHelpers)

set_target_properties(quorvel_engine PROPERTIES EXPORT_NAME engine OUTPUT_NAME quorvel)
add_library(Quorvel::engine ALIAS quorvel_engine)

install(TARGETS quorvel_engine EXPORT QuorvelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Devel)
# A stripped install (cmake --install --strip, the package's) strips the
# archive's debug sections too, which CMake leaves in a static library: the
# symbols that programs link against stay.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --enable-deterministic-archives
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:quorvel_engine>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT Devel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quorvel ${PROJECT_BINARY_DIR}/generated/quorvel
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Devel)

set(QUORVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel)
install(EXPORT QuorvelTargets NAMESPACE Quorvel:: DESTINATION ${QUORVEL_CMAKE_DIR} COMPONENT Devel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvelConfig.cmake INSTALL_DESTINATION ${QUORVEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvelConfig.cmake ${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake
  DESTINATION ${QUORVEL_CMAKE_DIR} COMPONENT Devel)

# Relative to the file itself, so the package works wherever the prefix is.
file(RELATIVE_PATH QUORVEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvel.pc.in ${PROJECT_BINARY_DIR}/quorvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Devel)
