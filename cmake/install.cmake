# Installs the libraries, the plug-in beside them, the host's headers, a CMake package with the
# targets qef::filters and qef::platform, and a pkg-config file. The installation can be moved.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set_target_properties(qef_filters PROPERTIES EXPORT_NAME filters)
set_target_properties(qef_platform PROPERTIES EXPORT_NAME platform)
install(TARGETS qef_filters qef_platform EXPORT qef INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS qef_filterplugin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY dataprocess/display/filters/include/ TYPE INCLUDE)
install(FILES platform/include/qef_host.h TYPE INCLUDE)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qef)
install(EXPORT qef NAMESPACE qef:: FILE qefConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(qefConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qefConfigVersion.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH include_from_lib ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/qef.pc.in qef.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qef.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
