// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/InterfaceStack.h"

StackEmptyError::StackEmptyError()
    : Exception(QStringLiteral("TInterfaceStack.pop")) {}

InterfaceStack::InterfaceStack()
    : _maxsize(-1) {}

InterfaceStack::InterfaceStack(int maxsize)
    : _maxsize(maxsize) {}

void InterfaceStack::push(std::shared_ptr<IInterface> item) {
    // The bound is checked before appending: with maxsize 2 the third push makes three items, and
    // the fourth drops the oldest first, leaving three.
    if (_maxsize > 0 && _list.size() > static_cast<std::size_t>(_maxsize))
        _list.pop_front();
    _list.push_back(std::move(item));
}

std::shared_ptr<IInterface> InterfaceStack::pop() {
    if (_list.empty())
        throw StackEmptyError();
    // Taken from the front, so the earliest push comes out first.
    std::shared_ptr<IInterface> item = std::move(_list.front());
    _list.pop_front();
    return item;
}
