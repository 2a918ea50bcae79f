# Debian packages (cpack -G DEB in the build directory): one package per install component.
# Dependencies on shared libraries come from dpkg-shlibdeps; the pieces it cannot see (plugins
# loaded at run time, fonts, translations) are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessara)
set(CPACK_PACKAGE_VENDOR "tessara maintainers")
set(CPACK_PACKAGE_CONTACT "tessara maintainers <maintainers@tessara.example>")
# Kept whole: CPack would otherwise rebuild it from the first three parts.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
# The units and the desktop entry name the programs by their installed path, so a package is
# made only from a build configured for /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingNeedsUsr.cmake)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL cli server)
if(TARGET tessara)
  list(PREPEND CPACK_COMPONENTS_ALL tessara)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_TESSARA_PACKAGE_NAME tessara)
set(CPACK_DEBIAN_TESSARA_PACKAGE_SECTION utils)
# Without the platform plugins no window opens; without the SVG module the tray icon draws as
# nothing.
set(CPACK_DEBIAN_TESSARA_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_TESSARA_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, ca-certificates")
set(CPACK_DEBIAN_TESSARA_PACKAGE_SUGGESTS "tessara-cli")
set(CPACK_COMPONENT_TESSARA_DESCRIPTION "desktop client of the tessara cloud storage
tessara backs chosen folders up to the tessara cloud storage service,
incrementally and on a weekly or monthly schedule, restores any file or
folder from a restore point, uploads files handed over by the file manager
and shows the service's notices. It lives in the panel's tray and starts at
login so that the automatic backups run.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tessara-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_COMPONENT_CLI_DESCRIPTION "tessara cloud storage client for the terminal
tessara-cli signs in to the tessara cloud storage service, sets up the
backup folders and their schedule, backs up, restores, uploads and shows
the histories. Its daemon mode runs the automatic backups on machines
without a desktop, also as a systemd user service.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tessara-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "self-hosted service for tessara clients
tessara-server keeps accounts, backups, uploads and notices and serves the
tessara desktop program and tessara-cli over HTTPS. It comes with a
sandboxed systemd system unit running as its own system user.")
set(TESSARA_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/data/debian)
configure_file(${TESSARA_DEBIAN_DIR}/server-conffiles ${PROJECT_BINARY_DIR}/debian/server/conffiles COPYONLY)
configure_file(${TESSARA_DEBIAN_DIR}/server-postinst ${PROJECT_BINARY_DIR}/debian/server/postinst COPYONLY)
configure_file(${TESSARA_DEBIAN_DIR}/server-prerm ${PROJECT_BINARY_DIR}/debian/server/prerm COPYONLY)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/debian/server/conffiles
  ${PROJECT_BINARY_DIR}/debian/server/postinst
  ${PROJECT_BINARY_DIR}/debian/server/prerm)

include(CPack)
