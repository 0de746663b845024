# The Debian package (CPack's DEB generator; scripts/package builds it): the install rules of
# app/CMakeLists.txt under /usr, as ostprice_<version>_<arch>.deb in <build>/package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostprice)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kimbra)
set(CPACK_PACKAGE_CONTACT "OstPrice developers <support@ostprice.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trade and warehouse accounting for pharmacies and shops")
set(CPACK_PACKAGE_DESCRIPTION
"OstPrice loads the price lists of many suppliers into one Firebird database,
compares their prices and turns needs into orders. It keeps the documents of
the goods' whole road: incoming and outgoing invoices, retail sales at a cash
desk, batches and balances, contracts and payments, drug-marking reports and
reports. The interface is in Russian.
.
A workstation works with an embedded database file in the user's folder, or
several workstations share one database on a Firebird server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://ostprice.example/)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program and its helper link (the web browser's process comes with its library),
# found by dpkg-shlibdeps; then what is loaded at run time without being linked: the embedded
# Firebird engine, a plugin of the client library (libEngine12.so, firebird3.0-server-core), and its
# configuration (firebird3.0-common).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, firebird3.0-common")
# PostScript export (pdftops), 7z archives, opening files and addresses in their programs, the fonts
# that reports are laid out in, and the standard fonts without which the WMF library reads no
# report picture.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "poppler-utils, 7zip, xdg-utils, fonts-liberation2, fonts-urw-base35")
# The shared server of several workstations; GOST signatures; LibreOffice for the Excel 97-2003
# workbooks that the program's own reader refuses and for report templates of that format.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server, libengine-gost-openssl, libreoffice-calc")

include(CPack)
