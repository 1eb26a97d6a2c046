# libFuzzer targets, built with clang when VEXA_FUZZ is on:
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVEXA_FUZZ=ON
#   cmake --build build-fuzz --target vexa_fuzz
# Each target compiles the sources it exercises itself, so only that code carries the fuzzer's
# coverage instrumentation. scripts/test.sh runs every binary in build-fuzz/fuzz for a bounded
# time, seeded from tests/data/<name without "fuzz_"> when that folder exists.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "VEXA_FUZZ needs clang (libFuzzer); the fuzz targets are not built")
    return()
endif()

add_custom_target(vexa_fuzz)

function(vexa_add_fuzz name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE Qt6::Core)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                           -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(vexa_fuzz ${name})
endfunction()

vexa_add_fuzz(fuzz_archive
    ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_archive.cpp
    ${CMAKE_SOURCE_DIR}/archive/archivefile.cpp
    ${CMAKE_SOURCE_DIR}/archive/srecord.cpp
    ${CMAKE_SOURCE_DIR}/settings/settingstable.cpp
    ${CMAKE_SOURCE_DIR}/base/numbers.cpp)
