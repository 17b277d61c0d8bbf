# What `make install` puts on the machine, and the .deb that `make package` builds from the same rules:
# the two programs, the desktop entry with its file types and lumora:// handler, the shared MIME types
# of .fountain, .fdx and .lumora, the icon at the hicolor sizes and as SVG, the AppStream metadata and
# the manual pages. PREFIX/CMAKE_INSTALL_PREFIX and DESTDIR are honoured.
include(GNUInstallDirs)

set(LUMORA_APP_ID com.orvanta.lumora)
set(LUMORA_HOMEPAGE_URL "https://lumora.orvanta.com/" CACHE STRING "The homepage named by the AppStream metadata")
set(LUMORA_SCREENSHOT_URL "https://lumora.orvanta.com/screenshots" CACHE STRING
    "Where the images of resources/screenshots are published, as the AppStream metadata names them")
# The day the version was released; a new version comes with a new date here.
set(LUMORA_RELEASE_DATE 2026-12-21)

set(desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
set(LUMORA_METAINFO ${PROJECT_BINARY_DIR}/${LUMORA_APP_ID}.metainfo.xml)
configure_file(${desktop_dir}/${LUMORA_APP_ID}.metainfo.xml.in ${LUMORA_METAINFO} @ONLY)

install(TARGETS lumora lumora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${desktop_dir}/${LUMORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LUMORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop_dir}/${LUMORA_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${LUMORA_APP_ID}.xml)

# The icon: the PNGs rendered for the resources (src/CMakeLists.txt) and the drawing itself.
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES ${PROJECT_BINARY_DIR}/src/icons/lumora-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${LUMORA_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/lumora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${LUMORA_APP_ID}.svg)

# Manual pages, compressed as Debian keeps them (-n: no name or time stamp in the archive).
set(man_pages)
foreach(page lumora lumora-cli)
  set(gz ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/resources/man/${page}.1 > ${gz}
                     DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/${page}.1 VERBATIM)
  list(APPEND man_pages ${gz})
endforeach()
add_custom_target(lumora_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A plain `make install` onto a live system tells the desktop about the new types, entry and icons at
# once; a staged install (DESTDIR, or the package, whose triggers do it) leaves that to the target.
set(data_dir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}") # the prefix as given to the install
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    foreach(step \"update-mime-database;${data_dir}/mime\"
                 \"update-desktop-database;-q;${data_dir}/applications\"
                 \"gtk-update-icon-cache;-q;-t;-f;${data_dir}/icons/hicolor\")
      list(GET step 0 tool)
      find_program(found_\${tool} \${tool})
      if(found_\${tool})
        list(REMOVE_AT step 0)
        execute_process(COMMAND \${found_\${tool}} \${step} RESULT_VARIABLE ignored)
      endif()
    endforeach()
  endif()
")

# make package: a .deb whose dependencies dpkg-shlibdeps reads from the programs' shared libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvanta)
set(CPACK_PACKAGE_CONTACT "Lumora developers <lumora@orvanta.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Professional screenwriting editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumora writes and formats screenplays on pages as they will print, gathers scenes, characters and\n"
    "locations from the text, imports and exports Fountain and Final Draft files, prints PDF and keeps\n"
    "full backups. It works offline on a local database.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LUMORA_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no library names them: the SVG image plug-in draws the theme's indicators.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
include(CPack)
