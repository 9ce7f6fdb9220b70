# Compiler settings for our own targets: q5_own_target(<target>) applies them.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

if(Q5_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(Q5_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "Q5_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  # Undefined behaviour halts at its first report, in a libFuzzer run and in a reproducer run by hand
  # alike, so no input that causes it passes as a clean one.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(q5_own_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # GCC 12's optimiser reports copies inside the standard library's string code that cannot happen
  # (-O2 and above); they say nothing about our code and bury real warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overread
                           -Wno-stringop-overflow)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A shared library of the system: hidden internals, no undefined symbols.
function(q5_shared_library target output_name)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  if(NOT Q5_SANITIZE AND NOT Q5_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  q5_own_target(${target})
endfunction()
