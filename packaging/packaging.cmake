# Installation layout and the Debian packages (scripts/package runs cpack on a release build).
# The program: /usr/bin/vovavev with its desktop entry, icons and AppStream metainfo.
# The sync server, when the tree builds it: /usr/bin/vovavev-server with a systemd unit and a short note.

include(GNUInstallDirs)

set(VOVAVEV_APP_ID org.vovavev.Vovavev)
set(VOVAVEV_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
# The project's public repository: the metainfo's links and screenshots point into it.
set(VOVAVEV_REPOSITORY_URL "https://github.com/vovavev/vovavev" CACHE STRING
  "The public repository of the project, for the AppStream links and screenshots")

# PNG icons are drawn from the one SVG at build time; the window uses the same pictures.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(VOVAVEV_ICON_SVG ${VOVAVEV_PACKAGING_DIR}/vovavev.svg)
set(VOVAVEV_ICON_SIZES 16 24 32 48 64 128 256 512)
set(VOVAVEV_ICON_PNGS)
foreach(size IN LISTS VOVAVEV_ICON_SIZES)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}/${VOVAVEV_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VOVAVEV_ICON_SVG}
    DEPENDS ${VOVAVEV_ICON_SVG}
    VERBATIM)
  list(APPEND VOVAVEV_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    COMPONENT app)
endforeach()
add_custom_target(vovavev_icons ALL DEPENDS ${VOVAVEV_ICON_PNGS})

qt_add_resources(vovavev_ui "window_icon"
  PREFIX "/icons"
  BASE "${CMAKE_BINARY_DIR}/icons"
  FILES "${CMAKE_BINARY_DIR}/icons/32/${VOVAVEV_APP_ID}.png"
        "${CMAKE_BINARY_DIR}/icons/64/${VOVAVEV_APP_ID}.png"
        "${CMAKE_BINARY_DIR}/icons/256/${VOVAVEV_APP_ID}.png")
# Only the start-up code names the icon, so only it gets the definition.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/app/startup.cpp TARGET_DIRECTORY vovavev_ui
  APPEND PROPERTY COMPILE_DEFINITIONS VOVAVEV_APP_ID="${VOVAVEV_APP_ID}")

configure_file(${VOVAVEV_PACKAGING_DIR}/${VOVAVEV_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/${VOVAVEV_APP_ID}.metainfo.xml @ONLY)

# Manual pages with the version filled in, compressed as Debian installs them (-n: the same bytes each build).
find_program(GZIP gzip REQUIRED)
set(VOVAVEV_MAN_PAGES)
foreach(page IN ITEMS vovavev vovavev-server)
  configure_file(${VOVAVEV_PACKAGING_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
    COMMAND ${GZIP} -9 -n -k -f ${page}.1
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND VOVAVEV_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(vovavev_man_pages ALL DEPENDS ${VOVAVEV_MAN_PAGES})

# What every Debian package carries in its documentation folder: the copyright and the changelog (one
# entry per version, like the metainfo's releases).
configure_file(${VOVAVEV_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${VOVAVEV_PACKAGING_DIR}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog COPYONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP} -9 -n -k -f changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(vovavev_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(VOVAVEV_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS vovavev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(FILES ${CMAKE_BINARY_DIR}/man/vovavev.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
install(FILES ${VOVAVEV_PACKAGE_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT app)
install(FILES ${VOVAVEV_PACKAGING_DIR}/${VOVAVEV_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES ${VOVAVEV_ICON_SVG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${VOVAVEV_APP_ID}.svg COMPONENT app)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VOVAVEV_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)

set(VOVAVEV_PACKAGE_COMPONENTS app)
if(TARGET vovavev-server)
  install(TARGETS vovavev-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(FILES ${CMAKE_BINARY_DIR}/man/vovavev-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT server)
  install(FILES ${VOVAVEV_PACKAGE_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}-server COMPONENT server)
  install(FILES ${VOVAVEV_PACKAGING_DIR}/vovavev-server.service
    DESTINATION lib/systemd/system COMPONENT server)
  install(FILES ${VOVAVEV_PACKAGING_DIR}/vovavev-server.README
    DESTINATION ${CMAKE_INSTALL_DOCDIR}-server RENAME README COMPONENT server)
  list(APPEND VOVAVEV_PACKAGE_COMPONENTS server)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vovavev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vovavev")
set(CPACK_PACKAGE_CONTACT "Vovavev developers <vovavev@vovavev.org>")
# No package-wide summary: CPack would put it above both packages' own descriptions, whose first lines are
# their summaries.
set(CPACK_COMPONENTS_ALL ${VOVAVEV_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A distribution ships stripped programs (the symbols go to debug packages, which these are not).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_APP_PACKAGE_NAME vovavev)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION utils)
# Loaded at run time, so the shared-library scan cannot see it: the toolkit's own Russian texts.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_COMPONENT_APP_DESCRIPTION
  "Personal cash book for accounts in many currencies\nAccounts in 27 currencies, expenses, incomes, transfers and deposits, monthly\nlimits, recurring rules, a day plan, reconciliation, analytics and backups.\nThe interface is in Russian.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME vovavev-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The shared-library scan finds it too; named so the PostgreSQL store's client library is never left out.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "libpq5")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "Sync server for the Vovavev cash book\nKeeps one account's data for several computers running Vovavev, in SQLite\nor in PostgreSQL shared by several server processes.")

include(CPack)
