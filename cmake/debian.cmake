# The Debian package (tools/build-deb.sh runs cpack): whatever `cmake --install`
# installs, under /usr, with the Debian packages of Qt and ICU the programs link
# against as its dependencies (dpkg-shlibdeps finds them).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browser and editor for folders of AutoLISP files")
set(CPACK_PACKAGE_DESCRIPTION "Kelmora lists the functions that the .lsp files of a folder define in a tree,
by function or by file, opens a file at the chosen definition and follows the
folder's files while they change on disk. kelmora-scan prints what it reads
as JSON and checks a library's files.")
set(KELMORA_DEB_MAINTAINER "Kelmora developers" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELMORA_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian's libqt6gui6 holds the xcb platform plugin itself (qt6-qpa-plugins
# only others), so the libraries' packages are all the program needs. Qt's own
# texts (buttons, the editor's menu) in the user's language come from Debian's
# translations of Qt; the code view's font is DejaVu Sans Mono.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
