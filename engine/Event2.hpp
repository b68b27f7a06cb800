#pragma once
// A plain record of two values, used as a message payload; field order is part of the contract.

namespace Vesk {

template <class A, class B> struct Event2 {
    A first;
    B second;
};

} // namespace Vesk
