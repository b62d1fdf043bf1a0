// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultNotices.h"

FaultNotices &FaultNotices::instance() {
    // Function-local static: built on the first call, the same object afterwards.
    static FaultNotices notices;
    return notices;
}
