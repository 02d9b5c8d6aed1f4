# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
#   bin/velnor-screen
#   share/velnor-screen/      the looks ("LUTs"), the wallpapers and the person-segmentation model
#   share/applications/       the desktop entry, the handler of "velnor-screen:" links
#   share/icons/hicolor/      the icon in the theme's sizes, drawn by velnor-icon-tool
#   share/metainfo/           the AppStream description
#   share/man/man1/           the manual page
#   share/doc/velnor-screen/  the copyright file (every licence shipped) and the changelog
include(GNUInstallDirs)

set(VELNOR_DATA_SUBDIR "${CMAKE_INSTALL_DATADIR}/velnor-screen")
install(TARGETS velnor-screen RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${VELNOR_RUNTIME_DIR}/LUTs" "${VELNOR_RUNTIME_DIR}/Wallpapers"
        DESTINATION "${VELNOR_DATA_SUBDIR}")
# Without the model the camera's background removal says so and draws the picture unchanged.
install(FILES "${VELNOR_MODEL_DIR}/selfie_segmentation.tflite" DESTINATION "${VELNOR_DATA_SUBDIR}" OPTIONAL)

set(velnor_icon_dir "${PROJECT_BINARY_DIR}/icons")
set(velnor_icon_stamp "${velnor_icon_dir}/.drawn")
add_custom_command(OUTPUT "${velnor_icon_stamp}"
  COMMAND velnor-icon-tool "${velnor_icon_dir}"
  COMMAND ${CMAKE_COMMAND} -E touch "${velnor_icon_stamp}"
  DEPENDS velnor-icon-tool
  COMMENT "Drawing the application icon"
  VERBATIM)
add_custom_target(velnor_install_icons ALL DEPENDS "${velnor_icon_stamp}")
# The icon tool's files by the theme size they serve.
foreach(pair IN ITEMS "16x16:icon_16x16.png" "32x32:icon_32x32.png" "64x64:icon_32x32@2x.png"
                      "128x128:icon_128x128.png" "256x256:icon_256x256.png" "512x512:icon_512x512.png")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES "${velnor_icon_dir}/${file}" RENAME velnor-screen.png
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps")
endforeach()

install(FILES "${PROJECT_SOURCE_DIR}/packaging/velnor-screen.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/tech.tarnwick.velnor.screen.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# The manual page and the changelog are installed compressed as Debian wants them: gzip's
# best level, without the name and time stamp that would make two builds differ.
set(velnor_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(velnor_compressed_dir "${PROJECT_BINARY_DIR}/packaging")
set(velnor_compressed)
foreach(file IN ITEMS velnor-screen.1 changelog)
  add_custom_command(OUTPUT "${velnor_compressed_dir}/${file}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${velnor_compressed_dir}"
    COMMAND gzip -9n -c "${velnor_packaging_dir}/${file}" > "${velnor_compressed_dir}/${file}.gz"
    DEPENDS "${velnor_packaging_dir}/${file}"
    COMMENT "Compressing ${file}"
    VERBATIM)
  list(APPEND velnor_compressed "${velnor_compressed_dir}/${file}.gz")
endforeach()
add_custom_target(velnor_install_documents ALL DEPENDS ${velnor_compressed})
install(FILES "${velnor_compressed_dir}/velnor-screen.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${velnor_packaging_dir}/copyright" "${velnor_compressed_dir}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/velnor-screen")

# The changelog's newest entry names the version being packaged.
file(STRINGS "${velnor_packaging_dir}/changelog" velnor_changelog_head LIMIT_COUNT 1)
if(NOT velnor_changelog_head MATCHES "^velnor-screen \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${velnor_changelog_head}': "
                      "its newest entry must be velnor-screen (${PROJECT_VERSION})")
endif()

# The package's long description is the AppStream description's paragraphs, wrapped for
# the control file.
file(READ "${velnor_packaging_dir}/tech.tarnwick.velnor.screen.metainfo.xml" velnor_metainfo)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${velnor_packaging_dir}/changelog" "${velnor_packaging_dir}/tech.tarnwick.velnor.screen.metainfo.xml")
string(REGEX MATCH "<description>(.*)</description>" _ "${velnor_metainfo}")
string(REGEX MATCHALL "<p>[^<]*</p>" velnor_paragraphs "${CMAKE_MATCH_1}")
set(velnor_description "")
foreach(paragraph IN LISTS velnor_paragraphs)
  if(velnor_description)
    string(APPEND velnor_description "\n")   # CPack writes the empty line as " ."
  endif()
  string(REGEX REPLACE "</?p>" "" paragraph "${paragraph}")
  string(STRIP "${paragraph}" paragraph)
  string(REGEX REPLACE "[ \t\r\n]+" ";" words "${paragraph}")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER 79)
      string(APPEND velnor_description "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND velnor_description "${line}\n")
endforeach()

# `cpack -G DEB` in the build folder makes velnor-screen_<version>_<arch>.deb. The libraries
# it links are found by dpkg-shlibdeps; the rest is what it loads or runs by name.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velnor-screen")
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick <support@tarnwick.tech>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screen recorder and video editor")
set(CPACK_PACKAGE_DESCRIPTION "${velnor_description}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked but needed at run time: Qt's SVG plugin, the speech model, the face cascades,
# the fonts of the interface and the looks, and the desktop's link opener.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, pocketsphinx-en-us, opencv-data, fonts-dejavu-core, fonts-noto-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, pulseaudio | pipewire-pulse")
include(CPack)
