// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Common base of the program's reference-counted service interfaces (IConfig, IProfileHandle,
// IInterfaceStack, ...). References are std::shared_ptr; the base lets containers such as
// InterfaceStack hold any of them and callers ask for the kind they expect.
class IInterface {
public:
    virtual ~IInterface() = default;

protected:
    IInterface() = default;
    IInterface(const IInterface &) = default;
    IInterface &operator=(const IInterface &) = default;
};
