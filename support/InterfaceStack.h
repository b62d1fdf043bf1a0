// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Exceptions.h"
#include "support/Interface.h"

#include <deque>
#include <memory>

class StackEmptyError : public Exception {
public:
    StackEmptyError();
};

// A container of interface references that hands them out first-in, first-out (despite its name).
class IInterfaceStack : public IInterface {
public:
    virtual void push(std::shared_ptr<IInterface> item) = 0;
    // Returns and removes the item pushed earliest; raises StackEmptyError when there is none.
    virtual std::shared_ptr<IInterface> pop() = 0;
};

class InterfaceStack final : public IInterfaceStack {
public:
    // Unbounded.
    InterfaceStack();
    // A positive maxsize bounds the container: a push onto more than maxsize items first drops the
    // oldest, so it holds at most maxsize + 1. Zero or less means unbounded.
    explicit InterfaceStack(int maxsize);

    void push(std::shared_ptr<IInterface> item) override;
    std::shared_ptr<IInterface> pop() override;

    std::size_t count() const { return _list.size(); }

private:
    std::deque<std::shared_ptr<IInterface>> _list;
    int _maxsize;
};
