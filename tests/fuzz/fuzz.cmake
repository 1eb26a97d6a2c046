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

# vexa_add_fuzz(name sources... [LINK libraries...]): the sources are built with the fuzzer's
# instrumentation; the libraries (built plainly) give what those sources call beyond themselves.
function(vexa_add_fuzz name)
    cmake_parse_arguments(PARSE_ARGV 1 fuzz "" "" "LINK")
    add_executable(${name} ${fuzz_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE ${fuzz_LINK} Qt6::Core)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                           -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(vexa_fuzz ${name})
endfunction()

set(fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)

vexa_add_fuzz(fuzz_archive
    ${fuzz_dir}/fuzz_archive.cpp ${fuzz_dir}/fuzzsupport.h
    ${CMAKE_SOURCE_DIR}/archive/archivefile.cpp
    ${CMAKE_SOURCE_DIR}/archive/srecord.cpp
    ${CMAKE_SOURCE_DIR}/settings/settingstable.cpp
    ${CMAKE_SOURCE_DIR}/base/numbers.cpp)

# VEXATUN_SIM_FAULTS; the set the faults are switched on in comes from the port library.
vexa_add_fuzz(fuzz_faults
    ${fuzz_dir}/fuzz_faults.cpp ${fuzz_dir}/fuzzsupport.h
    ${CMAKE_SOURCE_DIR}/portio/sim/simfaults.cpp
    LINK vexa_portio)

# VEXATUN_BUS.
vexa_add_fuzz(fuzz_busselection
    ${fuzz_dir}/fuzz_busselection.cpp ${fuzz_dir}/fuzzsupport.h
    ${CMAKE_SOURCE_DIR}/link/buskinds.cpp
    ${CMAKE_SOURCE_DIR}/link/i2cdevmaster.cpp
    LINK vexa_core)

# The configuration store's texts as the program reads them.
vexa_add_fuzz(fuzz_config
    ${fuzz_dir}/fuzz_config.cpp ${fuzz_dir}/fuzzsupport.h
    ${CMAKE_SOURCE_DIR}/shell/configuration.cpp
    ${CMAKE_SOURCE_DIR}/link/portwiring.cpp
    ${CMAKE_SOURCE_DIR}/base/numbers.cpp
    LINK vexa_core)

# vexatun-cli's arguments.
vexa_add_fuzz(fuzz_cli
    ${fuzz_dir}/fuzz_cli.cpp ${fuzz_dir}/fuzzsupport.h
    ${CMAKE_SOURCE_DIR}/cli/clioptions.cpp
    LINK vexa_cli)
