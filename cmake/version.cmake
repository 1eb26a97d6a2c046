# Writes version.h: the project version and, built from a git checkout of these sources, the
# commit ("2.0.0+g1a2b3c4", "+g1a2b3c4.dirty" with changes not committed). Run at every build
# (target vexa_version) and once at configure time:
#   cmake -DSOURCE_DIR=<repo> -DVERSION=<x.y.z> -DTEMPLATE=<version.h.in> -DOUTPUT=<version.h>
#         -P cmake/version.cmake
# The file is only rewritten when its text changes, so a build without a new commit
# recompiles nothing.
cmake_minimum_required(VERSION 3.21)

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 PROJECT_VERSION_MAJOR)
list(GET parts 1 PROJECT_VERSION_MINOR)
list(GET parts 2 PROJECT_VERSION_PATCH)
set(PROJECT_VERSION "${VERSION}")
set(VEXATUN_VERSION_FULL "${VERSION}")

find_program(GIT_PROGRAM git)
if(GIT_PROGRAM AND EXISTS "${SOURCE_DIR}/.git")
    # Status must not take the index lock: another build or git command may be running.
    set(ENV{GIT_OPTIONAL_LOCKS} 0)
    execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE top_failed ERROR_QUIET)
    file(REAL_PATH "${SOURCE_DIR}" source_real)
    if(NOT top_failed)
        file(REAL_PATH "${top}" top_real)
    endif()
    # Only a checkout of these sources counts, not an unpacked tree inside some other repository.
    if(NOT top_failed AND top_real STREQUAL source_real)
        execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
                        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE commit_failed ERROR_QUIET)
        execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" status --porcelain
                                --untracked-files=no
                        OUTPUT_VARIABLE changes RESULT_VARIABLE status_failed ERROR_QUIET)
        if(NOT commit_failed AND commit MATCHES "^[0-9a-f]+$")
            set(VEXATUN_VERSION_FULL "${VERSION}+g${commit}")
            if(status_failed OR NOT changes STREQUAL "")
                string(APPEND VEXATUN_VERSION_FULL ".dirty")
            endif()
        endif()
    endif()
endif()

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
