# SPDX-License-Identifier: GPL-3.0-or-later
# quarvel_embed_version(target VERSION a.b.c.d [DESCRIPTION text])
#
# Gives an executable its four-part file version, read back at run time by getVersionString:
# on Windows as a VERSIONINFO resource, elsewhere as a record in the ELF section
# ".quarvel_version" of the executable itself.
function(quarvel_embed_version target)
    cmake_parse_arguments(ARG "" "VERSION;DESCRIPTION" "" ${ARGN})
    if(NOT ARG_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "quarvel_embed_version: VERSION must have four parts, got '${ARG_VERSION}'")
    endif()
    set(V_MAJOR ${CMAKE_MATCH_1})
    set(V_MINOR ${CMAKE_MATCH_2})
    set(V_RELEASE ${CMAKE_MATCH_3})
    set(V_BUILD ${CMAKE_MATCH_4})
    if(NOT ARG_DESCRIPTION)
        set(ARG_DESCRIPTION "${target}")
    endif()
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_version)
    if(WIN32)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${out_dir}/version.rc @ONLY)
        target_sources(${target} PRIVATE ${out_dir}/version.rc)
    else()
        configure_file(${PROJECT_SOURCE_DIR}/cmake/version_record.cpp.in ${out_dir}/version_record.cpp @ONLY)
        target_sources(${target} PRIVATE ${out_dir}/version_record.cpp)
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/support)
    endif()
endfunction()
