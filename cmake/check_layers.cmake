# Checks the folder graph of the sources (run by ctest as test_layers):
#   cmake -DSOURCE_DIR=<repo> -DWIDGET_INCLUDE_DIRS=<dir|dir...> -P cmake/check_layers.cmake
# - every folder has a layer; a folder includes only its own layer and those below it;
# - no include circle between folders (a subfolder such as portio/sim counts as its folder);
# - only gui/ and credits/ include Qt Gui or Widgets headers or anything of gui/;
# - credits/ includes nothing of the program;
# - above link/ no file includes a bus driver's header or names BusSelection::Kind: buses are
#   reached through the table of bus kinds and a bus session (link/buskinds.h, bussession.h);
# - no C++ source (.h, .cpp) lies outside these folders: not at the top, not in a folder without
#   a layer. Not program layers: tests bench cmake docs scripts, hidden folders (.*), and
#   build trees (build*, or any folder holding a CMakeCache.txt).
cmake_minimum_required(VERSION 3.21)

# Layer of each folder, from the port up to the programs.
set(layer_base 0)
set(layer_portio 0)
set(layer_link 1)
set(layer_buffer 2)
set(layer_settings 2)
set(layer_editor 2)
set(layer_archive 2)
set(layer_config 2)
set(layer_shell 3)
set(layer_gui 4)
set(layer_cli 4)
set(layer_credits 0)
set(folders base portio link buffer settings editor archive config shell gui cli credits)
set(widget_folders gui credits)
# The bus drivers' headers: private to link/ (and the tests).
set(bus_driver_headers link/bitbangmaster.h link/i2cdevmaster.h link/ch341a.h link/ch341ausb.h
    link/ch341astream.h)
set(other_folders tests bench cmake docs scripts)

string(REPLACE "|" ";" widget_dirs "${WIDGET_INCLUDE_DIRS}")
list(FILTER widget_dirs INCLUDE REGEX "Qt(Gui|Widgets)$")

set(failures "")

# Sources the checks below would never look at.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry ${entries})
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/${entry})
        if(entry MATCHES "\\.(h|cpp)$")
            list(APPEND failures "${entry}: a source outside every folder")
        endif()
    elseif(NOT entry IN_LIST folders AND NOT entry IN_LIST other_folders AND
           NOT entry MATCHES "^(build|\\.)" AND NOT EXISTS ${SOURCE_DIR}/${entry}/CMakeCache.txt)
        file(GLOB_RECURSE sources ${SOURCE_DIR}/${entry}/*.h ${SOURCE_DIR}/${entry}/*.cpp)
        if(sources)
            list(APPEND failures
                 "${entry}/: holds C++ sources but is no layer of cmake/check_layers.cmake")
        endif()
    endif()
endforeach()

foreach(folder ${folders})
    set(edges_${folder} "")
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h
         ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file ${files})
        file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
        if(layer_${folder} GREATER layer_link)
            file(STRINGS ${SOURCE_DIR}/${file} kind_lines REGEX "BusSelection::Kind")
            if(kind_lines)
                list(APPEND failures "${file}: names BusSelection::Kind above link/")
            endif()
            foreach(line ${lines})
                if(line MATCHES "include[ \t]*\"([^\"]+)\"" AND CMAKE_MATCH_1 IN_LIST bus_driver_headers)
                    list(APPEND failures
                         "${file}: includes the bus driver ${CMAKE_MATCH_1} above link/")
                endif()
            endforeach()
        endif()
        foreach(line ${lines})
            if(line MATCHES "include[ \t]*\"([^/\"]+)/[^\"]*\"")
                set(to ${CMAKE_MATCH_1})
                if(NOT DEFINED layer_${to})
                    list(APPEND failures "${file}: includes from unknown folder ${to}/")
                # if() has no precedence between AND and OR: the parentheses are needed.
                elseif(NOT to STREQUAL folder AND
                       (folder STREQUAL "credits" OR layer_${to} GREATER layer_${folder}))
                    list(APPEND failures "${file}: ${folder}/ must not include ${to}/")
                elseif(NOT to STREQUAL folder)
                    list(APPEND edges_${folder} ${to})
                endif()
            elseif(line MATCHES "include[ \t]*<(Qt(Gui|Widgets)/[^>]+)>" AND
                   NOT folder IN_LIST widget_folders)
                # Any header of the modules, <QtGui/QColor> as well as <QtGui/qcolor.h>: the
                # module folders' parent is on the include path of every Qt target.
                list(APPEND failures "${file}: widget header <${CMAKE_MATCH_1}>")
            elseif(line MATCHES "include[ \t]*<([^/>]+)>" AND
                   NOT folder IN_LIST widget_folders)
                foreach(dir ${widget_dirs})
                    if(EXISTS ${dir}/${CMAKE_MATCH_1})
                        list(APPEND failures "${file}: widget header <${CMAKE_MATCH_1}>")
                    endif()
                endforeach()
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES edges_${folder})
endforeach()

# Include circles: depth-first search, a folder met again while still open closes a circle.
function(visit folder path)
    get_property(state GLOBAL PROPERTY visit_${folder})
    if(state STREQUAL "open")
        message(SEND_ERROR "include circle: ${path} -> ${folder}")
        return()
    elseif(state STREQUAL "done")
        return()
    endif()
    set_property(GLOBAL PROPERTY visit_${folder} open)
    foreach(to ${edges_${folder}})
        visit(${to} "${path} -> ${folder}")
    endforeach()
    set_property(GLOBAL PROPERTY visit_${folder} done)
endfunction()
foreach(folder ${folders})
    visit(${folder} "")
endforeach()

foreach(failure ${failures})
    message(SEND_ERROR "${failure}")
endforeach()
if(NOT widget_dirs)
    message(SEND_ERROR "no Qt Gui or Widgets include folder given")
endif()
