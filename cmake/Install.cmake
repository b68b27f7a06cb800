# The installed game: `cmake --install build --prefix P` puts the client, the
# server and the asset tool in P/bin, the generated assets in
# P/share/lumenfold (where the client looks when its working folder has
# none), a desktop entry and the icon.

install(TARGETS lumenfold lumenfold-server lumenfold-assets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(LUMENFOLD_ASSETS)
  install(DIRECTORY ${LUMENFOLD_ASSET_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lumenfold
          PATTERN ".generated" EXCLUDE)
  # The generator draws the icon among the assets; an older generator without one leaves the desktop's
  # default icon.
  install(FILES ${LUMENFOLD_ASSET_DIR}/lumenfold.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps OPTIONAL)
endif()

# The entry names the client by its full installed path, so that it starts from a launcher whatever
# the prefix; the prefix is known only when installing (--prefix), so the file is written then.
install(CODE "
  set(LUMENFOLD_INSTALLED_CLIENT \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumenfold\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/lumenfold.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/lumenfold.desktop.in\" \"\${entry}\" @ONLY)
")

# The server as a system service. The unit names the server by its installed path, so it is
# written when installing too; LUMENFOLD_SYSTEMD_UNIT_DIR is relative to the prefix unless absolute.
set(LUMENFOLD_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING "Where cmake --install puts the systemd unit")
install(CODE "
  set(LUMENFOLD_INSTALLED_SERVER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lumenfold-server\")
  set(unitDir \"${LUMENFOLD_SYSTEMD_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${unitDir}\")
    set(unitDir \"\${CMAKE_INSTALL_PREFIX}/\${unitDir}\")
  endif()
  set(unit \"\$ENV{DESTDIR}\${unitDir}/lumenfold-server.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/lumenfold-server.service.in\" \"\${unit}\" @ONLY)
")
