# dependencies.cmake: JsonCpp, libcurl and the platform libraries, as one interface target.
add_library(lumora_deps INTERFACE)
if(WIN32)
  # The Windows build links JsonCpp and libcurl built statically for the target.
  include(${CMAKE_CURRENT_LIST_DIR}/win-deps.cmake)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  # OpenSSL, the TLS library of Debian's libcurl, for the certificate store kept between calls.
  find_package(OpenSSL REQUIRED)
  target_link_libraries(lumora_deps INTERFACE PkgConfig::JSONCPP PkgConfig::CURL OpenSSL::SSL OpenSSL::Crypto dl pthread)
  # For the gateway simulator and the tests' servers: Debian ships cpp-httplib compiled
  # (libcpp-httplib, built with OpenSSL, zlib and brotli support).
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  # Json::Reader is the parser the module's texts are defined by; it is marked deprecated.
  target_compile_options(lumora_deps INTERFACE -Wno-deprecated-declarations)
endif()
