// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The file version of an executable on systems without version resources: a record in the ELF
// section ".quarvel_version", written by the build (quarvel_embed_version in CMake) and read back
// from the file by getVersionString.
struct QuarvelVersionRecord {
    char magic[8]; // "QVERSION"
    std::uint16_t parts[4];
};

#define QUARVEL_VERSION_SECTION ".quarvel_version"

#if defined(__GNUC__) && !defined(_WIN32)
#define QUARVEL_VERSION_RECORD(major, minor, release, build)                                                 \
    extern "C" __attribute__((section(QUARVEL_VERSION_SECTION), used))                                       \
    const QuarvelVersionRecord quarvelVersionRecord = {{'Q', 'V', 'E', 'R', 'S', 'I', 'O', 'N'},             \
                                                       {major, minor, release, build}};
#else
#define QUARVEL_VERSION_RECORD(major, minor, release, build)
#endif
