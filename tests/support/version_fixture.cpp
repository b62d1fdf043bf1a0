// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny program whose only purpose is to carry (or lack) a file version for getVersionString.
int main() {
    return 0;
}
