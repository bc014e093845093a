# cmake --install BUILD --prefix P: the library with its public header, the pkg-config file and
# the CMake package for hosts built elsewhere, and the host program in a folder of its own,
# P/lib/quarncore, beside a copy of the model folder and the example lib_config.ini, because the
# library finds "model", "lib_config.ini" and "log_dll" beside the running executable.
include(CMakePackageConfigHelpers)

set(QUARN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/quarncore)
set(QUARN_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_LIBDIR}/quarncore)
set(QUARN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quarncore)

install(TARGETS quarncore EXPORT quarncoreTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# quarncore.h and every header it includes, in the folders its include lines name, so that
# -I P/include/quarncore is all a host needs. tests/examples/install_test.cpp compiles a host
# against the installed headers alone, which fails when one is missing here.
install(FILES batch/quarncore.h DESTINATION ${QUARN_INSTALL_INCLUDEDIR})
install(FILES common/card_types.h common/eapi_records.h common/paper_result.h common/registration_records.h
  common/template_items.h common/template_page.h DESTINATION ${QUARN_INSTALL_INCLUDEDIR}/common)

# The program folder. The installed host finds the library one folder up, wherever P is.
set_target_properties(quarnhost PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS quarnhost RUNTIME DESTINATION ${QUARN_INSTALL_PROGRAMDIR})
install(DIRECTORY model/ DESTINATION ${QUARN_INSTALL_PROGRAMDIR}/model PATTERN .keep EXCLUDE)
install(FILES examples/lib_config.ini DESTINATION ${QUARN_INSTALL_PROGRAMDIR})

# pkg-config: its paths are taken from where the file lies (pcfiledir), so the prefix given at
# install time is the one it names, as in the CMake package.
file(RELATIVE_PATH QUARN_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QUARN_PC_TO_PREFIX ${QUARN_PC_TO_PREFIX})
configure_file(cmake/quarncore.pc.in ${CMAKE_BINARY_DIR}/quarncore.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quarncore.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(quarncore): the imported target quarncore::quarncore and quarncore_MODEL_DIR.
install(EXPORT quarncoreTargets NAMESPACE quarncore:: DESTINATION ${QUARN_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/quarncoreConfig.cmake.in ${CMAKE_BINARY_DIR}/quarncoreConfig.cmake
  INSTALL_DESTINATION ${QUARN_INSTALL_CMAKEDIR} PATH_VARS QUARN_INSTALL_PROGRAMDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/quarncoreConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/quarncoreConfig.cmake ${CMAKE_BINARY_DIR}/quarncoreConfigVersion.cmake
  DESTINATION ${QUARN_INSTALL_CMAKEDIR})
