# The Debian package: `scripts/package.sh` builds it from a Release build and
# checks it with lintian. Everything Debian asks of a package besides the
# programs lives in packaging/.
include(GNUInstallDirs)

set(KLAXOR_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KLAXOR_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(KLAXOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/klaxor)

# The changelog owns the Debian revision; its upstream part must be the
# project's version, so a new version cannot ship under an old entry.
file(STRINGS ${KLAXOR_PACKAGING_DIR}/changelog KLAXOR_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KLAXOR_CHANGELOG_TOP MATCHES "^klaxor \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not 'klaxor (VERSION-REVISION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}; add an entry for ${PROJECT_VERSION}-1")
endif()
set(KLAXOR_DEBIAN_REVISION ${CMAKE_MATCH_2})

# Manual pages, one for each program installed. The service's page joins
# when its target exists.
set(KLAXOR_MAN_PAGES klaxor.1 klaxor-modemsim.1)
if(TARGET klaxord)
  list(APPEND KLAXOR_MAN_PAGES klaxord.8)
endif()

# Compressed as Debian wants them: gzip -9n (no name, no time stamp), so
# the package is the same from one build to the next.
set(KLAXOR_GZIPPED)
foreach(page ${KLAXOR_MAN_PAGES})
  configure_file(${KLAXOR_PACKAGING_DIR}/man/${page}.in ${KLAXOR_PACKAGING_OUT}/man/${page} @ONLY)
  set(gz ${KLAXOR_PACKAGING_OUT}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9n -c ${KLAXOR_PACKAGING_OUT}/man/${page} > ${gz}
    DEPENDS ${KLAXOR_PACKAGING_OUT}/man/${page} ${KLAXOR_PACKAGING_DIR}/man/${page}.in
    VERBATIM)
  list(APPEND KLAXOR_GZIPPED ${gz})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

set(changelog_gz ${KLAXOR_PACKAGING_OUT}/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND gzip -9n -c ${KLAXOR_PACKAGING_DIR}/changelog > ${changelog_gz}
  DEPENDS ${KLAXOR_PACKAGING_DIR}/changelog
  VERBATIM)
list(APPEND KLAXOR_GZIPPED ${changelog_gz})
add_custom_target(klaxor-packaging-files ALL DEPENDS ${KLAXOR_GZIPPED})

install(FILES ${changelog_gz} ${KLAXOR_PACKAGING_DIR}/copyright DESTINATION ${KLAXOR_DOC_DIR})

# AppStream metainfo, for software centres.
configure_file(${KLAXOR_PACKAGING_DIR}/org.example.klaxor.metainfo.xml.in
               ${KLAXOR_PACKAGING_OUT}/org.example.klaxor.metainfo.xml @ONLY)
install(FILES ${KLAXOR_PACKAGING_OUT}/org.example.klaxor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Keeps ModemManager off the USB voice modems Klaxor is used with. udev reads
# /usr/lib/udev/rules.d whatever the install prefix, so the path is fixed.
install(FILES ${KLAXOR_PACKAGING_DIR}/udev/77-klaxor-voice-modems.rules DESTINATION /usr/lib/udev/rules.d)
# The group klaxor may reset those modems (a silent one's recovery); the
# group is made by systemd-sysusers, at boot and in postinst.
install(FILES ${KLAXOR_PACKAGING_DIR}/udev/78-klaxor-usb-reset.rules DESTINATION /usr/lib/udev/rules.d)
install(FILES ${KLAXOR_PACKAGING_DIR}/udev/klaxor.sysusers DESTINATION /usr/lib/sysusers.d RENAME klaxor.conf)

# The service's systemd units are enabled the Debian way: systemd reads
# them again after each install and removal, running instances restart on
# an upgrade and stop on removal; the administrator enables instances.
if(TARGET klaxord)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${KLAXOR_PACKAGING_DIR}/maint/postinst ${KLAXOR_PACKAGING_DIR}/maint/prerm ${KLAXOR_PACKAGING_DIR}/maint/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(KLAXOR_SERVICE_DEPENDS ", init-system-helpers (>= 1.52)")
endif()

set(CPACK_PACKAGE_NAME klaxor)
set(CPACK_PACKAGE_VENDOR "Klaxor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call-triggered pager for a PC with a Hayes modem")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${KLAXOR_PACKAGING_DIR}/description)
set(CPACK_PACKAGE_CONTACT "Klaxor developers <klaxor-dev@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KLAXOR_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Klaxor developers <klaxor-dev@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the platform plugin is loaded at
# run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own catalogues, for its standard buttons in the user's language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n${KLAXOR_SERVICE_DEPENDS}")
# Push over HTTPS checks servers against the system's certificates; the
# push plugin's libraries (Qt Network) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
include(CPack)
