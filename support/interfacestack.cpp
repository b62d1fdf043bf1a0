/*
 * Keeps shared interface pointers in the order pushed; push appends and, past a positive limit,
 * drops the oldest, and pop removes and returns the front item, throwing EStackEmpty when empty.
 */
#include "support/interfacestack.h"

EStackEmpty::EStackEmpty()
    : Exception(QStringLiteral("TInterfaceStack.pop")) {}

// A limit of -1, like any limit up to zero, turns off trimming in push.
TInterfaceStack::TInterfaceStack()
    : _maxsize(-1) {}

TInterfaceStack::TInterfaceStack(int maxsize)
    : _maxsize(maxsize) {}

void TInterfaceStack::push(std::shared_ptr<IInterface> item) {
    if (_maxsize > 0 && _list.size() > static_cast<std::size_t>(_maxsize))
        _list.pop_front();
    _list.push_back(std::move(item));
}

std::shared_ptr<IInterface> TInterfaceStack::pop() {
    if (_list.empty())
        throw EStackEmpty();
    std::shared_ptr<IInterface> item = std::move(_list.front());
    _list.pop_front();
    return item;
}
