# The Debian package: what it installs beside the program, launcher and scalable icon, and how CPack
# builds it. scripts/package makes the .deb; tests/package/check_package.sh checks it.

set(OVRIX_PACKAGE_NAME ovrix-logo-converter)
set(OVRIX_APPSTREAM_ID example.ovrix.logo_converter)
set(OVRIX_HOMEPAGE "https://ovrix.example/logo-converter/")
set(OVRIX_MAINTAINER "Ovrix Logo Converter maintainers <logo-converter@ovrix.example>")
# The day this version was released: the AppStream release and the Debian changelog entry.
set(OVRIX_RELEASE_DATE 2026-12-15)
set(OVRIX_SUMMARY "Turn pictures into 176 x 132 device logos")
# Lines as Debian shows them: under 80 columns, an empty line between paragraphs. The metainfo
# makes its paragraphs from the same text.
set(OVRIX_DESCRIPTION "\
Ovrix Logo Converter turns a picture into the start-up logo of a device:
176 x 132 pixels at one byte per pixel in 3-3-2 colour, saved as a raw file
of 23,552 bytes.

Load a picture (a Windows bitmap, JPEG, PNG, GIF, WebP, TIFF, SVG, an icon
or a Windows metafile), see it as the device will crop it, and save the logo;
a preview shows the reduced colours before you save.

The same program works without a window: the convert command turns any
number of pictures into logo files from a script, and the view command shows
a logo file zoomed or writes its colours as a PNG picture.")

# Raster icons for desktops and software centres that do not draw SVG, rendered from the one drawing.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(iconSource ${CMAKE_SOURCE_DIR}/app/ovrix-logo-converter.svg)
set(packageFiles)
foreach(size 48 256)
    set(icon ${CMAKE_BINARY_DIR}/packaging/icons/${size}x${size}/${OVRIX_PACKAGE_NAME}.png)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${icon} ${iconSource}
        DEPENDS ${iconSource}
        COMMENT "Rendering the ${size} x ${size} icon"
        VERBATIM)
    list(APPEND packageFiles ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

string(REPLACE "\n\n" "</p>\n    <p>" descriptionParagraphs "${OVRIX_DESCRIPTION}")
set(OVRIX_DESCRIPTION_XML "<p>${descriptionParagraphs}</p>")
set(metainfo ${CMAKE_BINARY_DIR}/packaging/${OVRIX_APPSTREAM_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian's changelog; gzip -n keeps the package the same from build to build.
execute_process(COMMAND date -u -R -d "${OVRIX_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE OVRIX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    VERBATIM)
list(APPEND packageFiles ${changelog})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${OVRIX_PACKAGE_NAME})
add_custom_target(package_files ALL DEPENDS ${packageFiles})
# Device profiles beyond the built-in ones, found by name (--device NAME).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/devices/st7735-80x160.toml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/ovrix-logo-converter/devices)

# The web page, which scripts/web builds into build/web/ (scripts/package and OVRIX_WEB builds run it):
# a copy to open from the disk or to host.
option(OVRIX_INSTALL_WEB "Install the web page from build/web/" ${OVRIX_WEB})
if(OVRIX_INSTALL_WEB)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/build/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${OVRIX_PACKAGE_NAME}/web)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${OVRIX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ovrix")
set(CPACK_PACKAGE_CONTACT ${OVRIX_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${OVRIX_HOMEPAGE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${OVRIX_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION ${OVRIX_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found at run time, not linked: libwmf reads its fonts from fonts-urw-base35 and refuses every
# metafile without them; libtiff is loaded when the first TIFF is read (libtiff.so.6 is libtiff6's).
string(REGEX REPLACE "^lib(.+)\\.so\\.([0-9]+)$" "lib\\1\\2" tiff_package "${OVRIX_TIFF_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, ${tiff_package} (>= ${OVRIX_TIFF_VERSION})")
# The window asks for Liberation Sans by name: its captions fit the designed buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
include(CPack)
