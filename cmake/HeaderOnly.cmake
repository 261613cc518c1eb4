# In a cross-build, the header-only libraries (CLI11, nlohmann-json) come
# from the build machine's Debian packages, and GoogleTest is built from
# Debian's source package for the target. Only those headers are made
# visible, never the rest of /usr/include.
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
set(QOV_HEADER_ONLY ${PROJECT_BINARY_DIR}/header-only)
foreach(dir CLI nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: install Debian's libcli11-dev and nlohmann-json3-dev")
  endif()
  file(MAKE_DIRECTORY ${QOV_HEADER_ONLY})
  file(CREATE_LINK /usr/include/${dir} ${QOV_HEADER_ONLY}/${dir} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${QOV_HEADER_ONLY})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${QOV_HEADER_ONLY})
set(CLI11_FOUND TRUE)
set(nlohmann_json_FOUND TRUE)

if(QOV_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # Its own CMake files name the targets GTest::gtest and GTest::gtest_main.
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(GTest_FOUND TRUE)
endif()
