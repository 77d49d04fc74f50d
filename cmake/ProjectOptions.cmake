# Compiler settings shared by every target of ours: strict warnings as errors,
# and the sanitizers when the sanitizer build asks for them.

add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough -Werror)
target_include_directories(project_options INTERFACE ${PROJECT_SOURCE_DIR})

if(VELTRANE_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # GCC's flow analysis under the sanitizers reports uninitialised uses in
  # library templates that the release build (which keeps the warning) does not.
  target_compile_options(project_options INTERFACE ${sanitize_flags} -Wno-maybe-uninitialized)
  target_link_options(project_options INTERFACE ${sanitize_flags})
endif()

if(VELTRANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELTRANE_FUZZ needs clang (the fuzz preset chooses it)")
  endif()
  # Coverage for the fuzzer in every library; the fuzz targets add the fuzzer's
  # own main when they link.
  set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(project_options INTERFACE ${fuzz_flags})
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# Every library folder builds one static library from the sources it holds.
function(veltrane_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC project_options ${ARGN})
endfunction()
