#pragma once
// A checked down-cast for hot loops that ask the same question of many objects of a few types. The
// answer for one most-derived type never changes (the sub-object sits at a fixed offset), so the
// last type seen and its answer are remembered per cast and per thread; any other type is cast the
// ordinary way. For the class trees it serves, where the base asked from appears once in every
// object, the answer is always the one dynamic_cast gives.
#include <cstddef>
#include <typeinfo>

template <class To, class From> const To* vok_cast(const From* p) {
    if (!p) return nullptr;
    struct Last {
        const std::type_info* type = nullptr;
        bool found = false;
        std::ptrdiff_t offset = 0;
    };
    thread_local Last last;
    const std::type_info* type = &typeid(*p);
    const char* from = reinterpret_cast<const char*>(p);
    if (type != last.type) {
        const To* to = dynamic_cast<const To*>(p);
        last.type = type;
        last.found = to != nullptr;
        last.offset = to ? reinterpret_cast<const char*>(to) - from : 0;
        return to;
    }
    return last.found ? reinterpret_cast<const To*>(from + last.offset) : nullptr;
}
