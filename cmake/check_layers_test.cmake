# Runs cmake/check_layers.cmake on small made-up trees (run by ctest as test_layers_check):
#   cmake -DCHECK=<check_layers.cmake> -DWORK_DIR=<scratch folder> -P cmake/check_layers_test.cmake
# A tree with nothing wrong must pass; the same tree with one planted fault must fail, and say
# where the fault is.
cmake_minimum_required(VERSION 3.21)

set(tree ${WORK_DIR}/tree)
set(qt ${WORK_DIR}/qt)
set(known "")
file(REMOVE_RECURSE ${WORK_DIR})
# Stand-ins for the Qt Gui and Widgets include folders: the check only asks what is in them.
file(WRITE ${qt}/QtGui/QColor "")
file(WRITE ${qt}/QtGui/qcolor.h "")
file(WRITE ${qt}/QtWidgets/QWidget "")

# check_case(<name> <part of the failure message; empty: the tree must pass> [<file> <text>]...)
# The files are planted into a tree that passes on its own.
function(check_case name expected)
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/base/numbers.h "#pragma once\n#include <QString>\n#include <vector>\n")
    file(WRITE ${tree}/shell/host.h "#include \"base/numbers.h\"\n#include <QtCore/QObject>\n")
    file(WRITE ${tree}/gui/window.cpp
         "#include \"shell/host.h\"\n#include <QtGui/qcolor.h>\n#include <QWidget>\n")
    file(WRITE ${tree}/credits/roll.cpp "#include <QtWidgets/QWidget>\n#include <QColor>\n")
    # Sources in folders that are no layer: not checked at all.
    file(WRITE ${tree}/tests/shell/tst_host.cpp "#include \"gui/window.h\"\n#include <QColor>\n")
    file(WRITE ${tree}/bench/bench.cpp "#include <QtWidgets/QWidget>\n")
    file(WRITE ${tree}/docs/help/example.h "")
    file(WRITE ${tree}/build-b/moc_window.cpp "#include <QtWidgets/QWidget>\n")
    file(WRITE ${tree}/out/CMakeCache.txt "")
    file(WRITE ${tree}/out/gui/moc_window.cpp "#include <QtWidgets/QWidget>\n")
    file(WRITE ${tree}/.cache/clangd/index.h "")
    file(WRITE ${tree}/README.md "")

    set(planted ${ARGN})
    while(planted)
        list(POP_FRONT planted file text)
        file(WRITE ${tree}/${file} "${text}\n")
    endwhile()

    # `known`, set by the caller: the check's list of tolerated file circles (one entry).
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} "-DKNOWN_CIRCLES=${known}"
                            "-DWIDGET_INCLUDE_DIRS=${qt}/QtGui|${qt}/QtWidgets" -P ${CHECK}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expected STREQUAL "")
        if(NOT rc EQUAL 0)
            message(SEND_ERROR "${name}: the check failed a good tree:\n${output}")
        endif()
    elseif(rc EQUAL 0)
        message(SEND_ERROR "${name}: the check passed, expected \"${expected}\"")
    else()
        # CMake wraps long messages: compare with every run of blanks as one blank.
        string(REGEX REPLACE "[ \n]+" " " flat "${output}")
        string(FIND "${flat}" "${expected}" at)
        if(at LESS 0)
            message(SEND_ERROR "${name}: expected \"${expected}\" among:\n${output}")
        endif()
    endif()
endfunction()

check_case("good tree" "")

# Sources outside the layers.
check_case("folder without a layer" "tools/: holds C++ sources"
           tools/probe.cpp "#include \"base/numbers.h\"")
check_case("header deep in a folder without a layer" "extra/: holds C++ sources"
           extra/a/b/c.h "#pragma once")
check_case("source at the top" "main.cpp: a source outside every folder"
           main.cpp "int main() {}")

# Gui and Widgets headers outside gui/ and credits/, in every spelling.
check_case("module and class" "shell/view.cpp: widget header <QtGui/QColor>"
           shell/view.cpp "#include <QtGui/QColor>")
check_case("module and file" "cli/colour.h: widget header <QtGui/qcolor.h>"
           cli/colour.h "#include <QtGui/qcolor.h>")
check_case("widgets module, blank after #" "base/w.h: widget header <QtWidgets/QWidget>"
           base/w.h "  #  include <QtWidgets/QWidget>")
check_case("class alone" "archive/a.cpp: widget header <QColor>"
           archive/a.cpp "#include <QColor>")
check_case("file alone" "settings/s.cpp: widget header <qcolor.h>"
           settings/s.cpp "#include <qcolor.h>")

# The folder graph.
check_case("include from above" "base/b.h: base/ must not include shell/"
           base/b.h "#include \"shell/host.h\"")
check_case("window header below the windows" "shell/s.cpp: shell/ must not include gui/"
           shell/s.cpp "#include \"gui/window.h\"")
check_case("folder the check does not know" "shell/t.cpp: includes from unknown folder tools/"
           shell/t.cpp "#include \"tools/probe.h\"")
check_case("credits using the program" "credits/c.cpp: credits/ must not include base/"
           credits/c.cpp "#include \"base/numbers.h\"")
check_case("include circle" "include circle: "
           buffer/a.h "#include \"settings/b.h\""
           settings/b.h "#include \"buffer/a.h\"")

# Circles between files, a header and its source being one unit.
set(pair gui/a.h "#pragma once" gui/b.h "#pragma once" gui/a.cpp "#include \"gui/b.h\"" gui/b.cpp "#include \"gui/a.h\"")
check_case("sources including each other's headers"
           "include circle between files: gui/a -> gui/b -> gui/a" ${pair})
check_case("circle through three, one more tangled in"
           "include circle between files: shell/p -> shell/q -> shell/r -> shell/p (tangled with shell/s)"
           shell/p.h "#include \"shell/q.h\"" shell/q.h "#pragma once" shell/q.cpp "#include \"shell/r.h\""
           shell/r.h "#include \"shell/p.h\"\n#include \"shell/s.h\"" shell/s.h "#include \"shell/q.h\"")
set(known "gui/a gui/b")
check_case("known circle" "" ${pair})
check_case("known circle gone" "known include circle gui/a gui/b is gone")
check_case("circle running through a known one"
           "include circle between files: gui/a -> gui/b -> gui/a (tangled with gui/c)"
           ${pair} gui/c.cpp "#include \"gui/a.h\"" gui/a.h "#include \"gui/c.h\"" gui/c.h "#pragma once")
set(known "")
# Bus drivers are link/'s own: above it a bus is reached through the table of kinds.
check_case("bus driver inside link/" ""
           link/buskinds.cpp "#include \"link/ch341a.h\"")
check_case("bus driver above link/" "shell/bus.cpp: includes the bus driver link/ch341a.h"
           shell/bus.cpp "#include \"link/ch341a.h\"")
check_case("bus kind named above link/" "cli/pick.cpp: names BusSelection::Kind"
           cli/pick.cpp "bool usb(const BusSelection& b) { return b.kind == BusSelection::Kind::Ch341a; }")
