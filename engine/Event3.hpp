#pragma once
// A plain record of three values, used as a message payload; field order is part of the contract.

namespace Vesk {

template <class A, class B, class C> struct Event3 {
    A first;
    B second;
    C third;
};

} // namespace Vesk
