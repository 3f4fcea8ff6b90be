# The Windows build: the DLLs and plugins the programs need, copied beside them
# in the build folder (so that the tests run from there under Wine) and
# installed beside them for the zip and the installer.

# The icon and the version resource of kelmora.exe, compiled by windres.
enable_language(RC)
set(KELMORA_ICON ${CMAKE_SOURCE_DIR}/resources/kelmora.ico)
configure_file(${CMAKE_SOURCE_DIR}/resources/kelmora.rc.in ${CMAKE_BINARY_DIR}/kelmora.rc @ONLY)
target_sources(kelmora PRIVATE ${CMAKE_BINARY_DIR}/kelmora.rc)

# The MinGW runtime, which the Qt DLLs need too.
set(KELMORA_MINGW_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    find_file(path ${dll} PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "MinGW runtime ${dll} not found")
  endif()
  list(APPEND KELMORA_MINGW_DLLS "${path}")
  unset(path CACHE)
endforeach()

set(KELMORA_QT_DLLS $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>)

# Qt's own texts (standard buttons, the editor's menu, the folder picker) in
# Russian and Chinese: Debian's translations of the same Qt version, which
# serve Windows as they are. The program looks for them in "translations"
# beside it.
set(KELMORA_QT_TRANSLATIONS_DIR /usr/share/qt6/translations CACHE PATH "Qt's translations (qt6-translations-l10n)")
set(KELMORA_QT_TRANSLATIONS)
foreach(name qtbase_ru qtbase_zh_CN)
  if(NOT EXISTS "${KELMORA_QT_TRANSLATIONS_DIR}/${name}.qm")
    message(FATAL_ERROR "${KELMORA_QT_TRANSLATIONS_DIR}/${name}.qm not found: install qt6-translations-l10n")
  endif()
  list(APPEND KELMORA_QT_TRANSLATIONS "${KELMORA_QT_TRANSLATIONS_DIR}/${name}.qm")
endforeach()

add_custom_target(windows-runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory platforms styles translations
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELMORA_MINGW_DLLS} ${KELMORA_QT_DLLS}
          $<TARGET_FILE:Qt6::Test> .
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
          $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> styles
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELMORA_QT_TRANSLATIONS} translations
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Copying the Qt and MinGW DLLs and Qt's translations beside the programs")

# What the zip and the installer hold: the two programs, the DLLs, the Windows
# platform plugin, the native style, Qt's translations and a short README.txt.
install(TARGETS kelmora kelmora-scan RUNTIME DESTINATION .)
install(FILES ${KELMORA_MINGW_DLLS} ${KELMORA_QT_DLLS} DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
install(FILES ${KELMORA_QT_TRANSLATIONS} DESTINATION translations)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../resources/README-windows.txt DESTINATION . RENAME README.txt)
