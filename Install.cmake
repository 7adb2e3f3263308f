# What `cmake --install` and `cpack` ship: the program, its HTTP module, the man pages and
# the shell completions, the licence.
include(GNUInstallDirs)

# The man pages and completions, written by the program from the command line its --help
# prints (the hidden `write-manual` command), so that neither can drift from it.
set(MAVELO_MANUAL_DIR ${PROJECT_BINARY_DIR}/manual)
add_custom_command(
  OUTPUT ${MAVELO_MANUAL_DIR}/written
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MAVELO_MANUAL_DIR}/man ${MAVELO_MANUAL_DIR}/completions
  # A sanitizer build's program may report the libraries' caches at exit; the pages are
  # what matters here, and the tests run the program under the sanitizers.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:mavelo-widgets> write-manual
          ${MAVELO_MANUAL_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${MAVELO_MANUAL_DIR}/written
  DEPENDS mavelo-widgets
  COMMENT "Writing the man pages and shell completions")
add_custom_target(manual ALL DEPENDS ${MAVELO_MANUAL_DIR}/written)

install(TARGETS mavelo-widgets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The module goes where the program looks for it from its own path: ../lib/mavelo-widgets/.
# Not CMAKE_INSTALL_LIBDIR, which may name a multiarch folder deeper down.
install(TARGETS mavelo-widgets-http LIBRARY DESTINATION lib/mavelo-widgets)
install(DIRECTORY ${MAVELO_MANUAL_DIR}/man/ DESTINATION ${CMAKE_INSTALL_MANDIR})
install(FILES ${MAVELO_MANUAL_DIR}/completions/mavelo-widgets
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${MAVELO_MANUAL_DIR}/completions/_mavelo-widgets
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${MAVELO_MANUAL_DIR}/completions/mavelo-widgets.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mavelo-widgets RENAME copyright)

# The Debian package. Its libraries come from dpkg-shlibdeps; the fonts the pictures are drawn
# with are data files no tool can find, so their packages are listed here: the packages of
# the font table in platform/render/Text.cpp (a test holds the two together).
set(MAVELO_FONT_PACKAGES fonts-inter fonts-quicksand fonts-noto-color-emoji fonts-noto-core fonts-noto-cjk
    fonts-material-design-icons-iconfont)
string(REPLACE ";" ", " font_depends "${MAVELO_FONT_PACKAGES}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mavelo-widgets)
set(CPACK_PACKAGE_VENDOR "The Mavelo widgets authors")
set(CPACK_PACKAGE_CONTACT "The Mavelo widgets authors <widgets@mavelo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Headless host for Mavelo's widgets: renders, previews and snapshots every presentation")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${font_depends}, tzdata")
set(CPACK_STRIP_FILES ON)
include(CPack)
