# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when the test executables' folder holds config.ini: that makes it a portable program
# folder, which beats the QUARVEL_HOME the tests set, so they would run on that folder's files.
if(EXISTS "${FOLDER}/config.ini")
    message(FATAL_ERROR "${FOLDER}/config.ini makes the build's bin folder a portable program folder, "
                        "which the tests' QUARVEL_HOME cannot override. Move it (with comport.ini and "
                        "measurement.db) to a folder of its own and start that with QUARVEL_HOME.")
endif()
