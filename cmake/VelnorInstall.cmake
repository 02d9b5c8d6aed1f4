# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
#   bin/velnor-screen
#   share/velnor-screen/      the looks ("LUTs"), the wallpapers and the person-segmentation model
#   share/applications/       the desktop entry, the handler of "velnor-screen:" links
#   share/icons/hicolor/      the icon in the theme's sizes, drawn by velnor-icon-tool
#   share/metainfo/           the AppStream description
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

# `cpack -G DEB` in the build folder makes velnor-screen_<version>_<arch>.deb. The libraries
# it links are found by dpkg-shlibdeps; the rest is what it loads or runs by name.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velnor-screen")
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Screen recorder and video editor")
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
