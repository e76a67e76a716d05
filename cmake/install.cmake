# Installation and the Debian package: the executable plus what a Linux desktop
# needs to list it, show its icon and open its drawings with it.
include(GNUInstallDirs)

set(packaging_dir ${CMAKE_SOURCE_DIR}/packaging)
set(app_id app.quillmark.desktop)
# Also written into the metainfo's release, next to the version it dates.
set(QUILLMARK_RELEASE_DATE "2026-12-14")

# The icon is drawn once as SVG; the fixed sizes are rendered from it.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${packaging_dir}/${app_id}.svg)
set(icon_sizes 16 24 32 48 64 128 256 512)
set(icon_pngs)
foreach(size IN LISTS icon_sizes)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${app_id}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_svg}
    DEPENDS ${icon_svg}
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${icon_pngs})

configure_file(${packaging_dir}/${app_id}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${app_id}.metainfo.xml @ONLY)

install(TARGETS quillmark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_dir}/quillmark-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quillmark.xml)
install(FILES ${CMAKE_BINARY_DIR}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(CODE "message(STATUS \"DESTDIR=[\$ENV{DESTDIR}] prefix=[\${CMAKE_INSTALL_PREFIX}]\")")

# cpack -G DEB: dependencies come from dpkg-shlibdeps; the desktop, MIME and icon
# caches are refreshed by the triggers of the packages that own them, so the
# package needs no maintainer scripts and its removal leaves nothing behind.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR "The Quillmark developers")
set(CPACK_PACKAGE_VERSION ${QUILLMARK_DEBIAN_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drawing board for sketching, diagramming and presenting")
set(CPACK_PACKAGE_DESCRIPTION "Quillmark is a desktop drawing board: an endless canvas with pens, textured
brushes, shapes, text, flowcharts and mind maps; drawings kept as files in
linked folders; live presenting on a second display, to browsers on the local
network and in an end-to-end encrypted public room; PNG, SVG and replay
exports; and an AI agent that reads and changes the drawing through the Model
Context Protocol.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillmark.app/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillmark developers <developers@quillmark.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
