# Installation and the Debian package (cpack -G DEB in a release build).
# packaging/ holds what the package carries beside the program: the desktop
# entry and AppStream metainfo (both named by the application identifier),
# the manual page, the changelog and the machine-readable copyright file.
include(GNUInstallDirs)

set(MURMURLET_APP_ID com.murmurlet.app)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/murmurlet)

install(TARGETS murmurlet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${MURMURLET_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${MURMURLET_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256"
                      "murmurlet.svg;scalable")
  list(GET icon 0 file)
  list(GET icon 1 size)
  get_filename_component(extension ${file} LAST_EXT)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME murmurlet${extension})
endforeach()
install(FILES ${packaging}/copyright DESTINATION ${docdir})

# The changelog and the manual page are installed compressed, the way Debian
# ships them: gzip -9n, so that the same text always makes the same bytes (no
# name or time stamp in the header). They are compressed when the build is
# configured, so that packing needs no build target besides the program.
foreach(page IN ITEMS "changelog;${docdir}" "murmurlet.1;${CMAKE_INSTALL_MANDIR}/man1")
  list(GET page 0 file)
  list(GET page 1 destination)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  execute_process(COMMAND gzip -9nc ${packaging}/${file}
                  OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/${file})
  install(FILES ${compressed} DESTINATION ${destination})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME murmurlet)
set(CPACK_PACKAGE_VENDOR Murmurlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The synopsis says what the program does (Debian's tools reject one that
# starts with the package's name); the extended description is written in
# lines of under 80 columns, which CPack indents as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "dictation in a small capsule that floats above other windows")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Press the microphone in a small capsule window that floats above your other
windows, speak, and your words are written down; open the capsule to read the
transcript. The capsule is a web page shown in the program's own window: it
needs a microphone and a network connection.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Murmurlet <hello@murmurlet.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://murmurlet.app)
# Depends: dpkg-shlibdeps works out the packages of the libraries the program
# links; CPack adds them to the packages listed here, which no library names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(MURMURLET_DEB_DEPENDS
    # The microphone is WebKitGTK's GStreamer capture, whose plugins are
    # loaded at run time where shlibdeps cannot see them: the PulseAudio
    # source and device provider come with the good plugins (the library's
    # own dependency today, named here since capture is what the program is
    # for).
    gstreamer1.0-plugins-good)
list(JOIN MURMURLET_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# A sound server is recommended, not required: the desktop normally has one,
# either works, and without one the capsule says there is no microphone. In a
# Wayland session the capsule runs on the session's X server (XWayland), the
# only way a GTK 3 window is kept above others and placed; without it the
# capsule still runs as a Wayland client, placed by the compositor.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, xwayland")
# The staged executable says it came from a .deb before the package is made.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/MarkBundleType.cmake)
include(CPack)
