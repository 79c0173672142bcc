# Installation and the Debian package (cpack -G DEB in a release build).
include(GNUInstallDirs)

install(TARGETS murmurlet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/murmurlet.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME murmurlet.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murmurlet)
set(CPACK_PACKAGE_VENDOR Murmurlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Murmurlet — Say it softly; it is written down.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small capsule that floats above your other windows: press the microphone, speak, and \
your words are written down.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Murmurlet <hello@murmurlet.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://murmurlet.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The microphone is WebKitGTK's GStreamer capture, whose plugins are loaded at
# run time where shlibdeps cannot see them: the PulseAudio source and device
# provider come with the good plugins (the library's own dependency today,
# named here since capture is what the program is for). A sound server is
# recommended, not required: the desktop normally has one, either works, and
# without one the capsule says there is no microphone.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-good")
# In a Wayland session the capsule runs on the session's X server (XWayland),
# the only way a GTK 3 window is kept above others and placed; without it the
# capsule still runs as a Wayland client, placed by the compositor.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, xwayland")
# The staged executable says it came from a .deb before the package is made.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/MarkBundleType.cmake)
include(CPack)
